/*
 * Turns a refused access into a message that names the first foreign-owned path and the command
 * that gives it back; when no path has another owner, the error goes on without additions.
 */
#include "updates/install/OwnerRefusal.h"

#include "updates/platform/FileOwner.h"
#include "updates/platform/FileSystem.h"

namespace aw::OwnerRefusal {

void Rethrow(const AccessDeniedError& error, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (const auto owner = FileOwner::OtherThanMe(path)) {
            // For a file the command names the parent, so that one recursive chown also covers
            // what lies beside it.
            const std::string give_back =
                FileSystem::DirectoryExists(path) ? path : FileSystem::Parent(path);
            const std::string me = FileOwner::Me();
            throw AccessDeniedError(std::string(error.what()) + ": " + path +
                                    " belongs to the user " + *owner + ", not to " + me +
                                    " (a run with sudo leaves such files); give it back with: "
                                    "sudo chown -R " +
                                    me + " \"" + give_back + "\", then start again");
        }
    }
    throw error;
}

}  // namespace aw::OwnerRefusal
