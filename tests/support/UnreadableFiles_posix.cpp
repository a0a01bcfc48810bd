#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "support/UnreadableFiles.h"

namespace aw::test {

namespace {

constexpr uid_t kNobody = 65534;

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
        const mode_t mode = ModeOf(path);
        ::chmod(path.c_str(), mode & ~mode_t{0444});
        modes_.emplace_back(std::move(path), mode);
    }
    if (::geteuid() == 0) {
        // Changing the file-system user from root drops the right to pass
        // over modes; setfsuid always answers with the user before.
        ::setfsuid(kNobody);
        if (::setfsuid(static_cast<uid_t>(-1)) != kNobody) {
            throw std::runtime_error("cannot take the file-system user nobody");
        }
        changed_user_ = true;
    }
}

UnreadableFiles::~UnreadableFiles() {
    if (changed_user_) {
        ::setfsuid(0);
    }
    for (const auto& [path, mode] : modes_) {
        ::chmod(path.c_str(), mode);
    }
}

}  // namespace aw::test
