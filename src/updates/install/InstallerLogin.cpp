#include "updates/base/Errors.h"
#include "updates/install/Installer.h"
#include "updates/install/Login.h"

namespace aw {

void Installer::UpdateLogin(const std::string& folder, const ChannelFile& channel) const {
    // The login values must never stop an update: a disk that refuses the file
    // is reported and the check goes on.
    try {
        if (const std::optional<std::string> line = Login::Apply(folder, channel)) {
            Log(*line);
        }
    } catch (const IoError& error) {
        Log("could not update " + Login::FilePath(folder) + ": " + error.what());
    } catch (const AccessDeniedError& error) {
        Log("could not update " + Login::FilePath(folder) + ": " + error.what());
    }
}

}  // namespace aw
