/*
 * Takes the read bits off the listed files and, for a root process, switches the thread's
 * file-system user; the destructor undoes both.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "support/FileSystemUser.h"
#include "support/UnreadableFiles.h"

namespace aw::test {

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return status.st_mode & 07777;
}

}  // namespace

UnreadableFiles::UnreadableFiles(const std::string& root, std::vector<std::string> paths) {
    ::chmod(root.c_str(), ModeOf(root) | 0755);
    for (std::string& path : paths) {
        // The mode is read before it is changed so that it can be put back: 0644 becomes 0200,
        // then 0644 again.
        const mode_t mode = ModeOf(path);
        ::chmod(path.c_str(), mode & ~mode_t{0444});
        modes_.emplace_back(std::move(path), mode);
    }
    if (::geteuid() == 0) {
        FileSystemUser::BecomeNobody();
        changed_user_ = true;
    }
}

UnreadableFiles::~UnreadableFiles() {
    // Root comes back first, since "nobody" could not change the modes of files that root owns.
    if (changed_user_) {
        FileSystemUser::BecomeRoot();
    }
    for (const auto& [path, mode] : modes_) {
        ::chmod(path.c_str(), mode);
    }
}

bool UnreadableFiles::ByRights() noexcept {
    return true;
}

}  // namespace aw::test
