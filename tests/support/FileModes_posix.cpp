/*
 * Reads and sets permission bits through stat and chmod, which follow links.
 */
#include "support/FileModes.h"

#include <sys/stat.h>

#include <stdexcept>

namespace aw::test::FileModes {

bool ExecutableByAll(const std::string& path) {
    struct stat status {};
    // All three execute bits must be set: 0755 passes, 0744 does not.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & 0111) == 0111;
}

void OpenToAll(const std::string& path) {
    if (::chmod(path.c_str(), 0666) != 0) {
        throw std::runtime_error("cannot open " + path + " to everyone");
    }
}

std::optional<unsigned> PermissionBits(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // The mask drops the file type and the set-id bits.
    return status.st_mode & 0777;
}

}  // namespace aw::test::FileModes
