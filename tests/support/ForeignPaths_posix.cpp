/*
 * Makes chosen paths unwritable for the thread, either by taking their write bits or, as root, by
 * giving everything else to another user and becoming that user. The constructor records each
 * path's earlier state, and the destructor replays those records.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/FileSystemUser.h"
#include "support/ForeignPaths.h"

namespace aw::test {

namespace {

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return status;
}

// `root` and everything under it, links not followed.
std::vector<std::string> Entries(const std::string& root) {
    std::vector<std::string> entries{root};
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        entries.push_back(item.path().string());
    }
    return entries;
}

}  // namespace

ForeignPaths::ForeignPaths(const std::string& root, std::vector<std::string> foreign) {
    if (::geteuid() != 0) {
        for (std::string& path : foreign) {
            // The mask drops the file type bits, leaving what chmod takes: 0644 is recorded and
            // 0444 set.
            const mode_t mode = StatusOf(path).st_mode & 07777;
            ::chmod(path.c_str(), mode & ~mode_t{0222});
            modes_.emplace_back(std::move(path), mode);
        }
        return;
    }
    for (const std::string& path : Entries(root)) {
        // Paths are compared as text, so a foreign path must be spelled just as Entries yields it,
        // beginning with `root` as given.
        if (std::ranges::find(foreign, path) == foreign.end()) {
            const struct stat status = StatusOf(path);
            owners_.emplace_back(path, status.st_uid, status.st_gid);
            ::lchown(path.c_str(), FileSystemUser::kNobody, FileSystemUser::kNoGroup);
        }
    }
    // This comes last, since giving files away takes root's rights.
    FileSystemUser::BecomeNobody();
    changed_user_ = true;
}

ForeignPaths::~ForeignPaths() {
    // Root's rights must return first: without them the entries could not be handed back to their
    // owners.
    if (changed_user_) {
        FileSystemUser::BecomeRoot();
    }
    for (const auto& [path, owner, group] : owners_) {
        ::lchown(path.c_str(), owner, group);
    }
    for (const auto& [path, mode] : modes_) {
        ::chmod(path.c_str(), mode);
    }
}

}  // namespace aw::test
