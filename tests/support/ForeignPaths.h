#pragma once

#include <sys/types.h>
#include <string>
#include <tuple>
#include <vector>

namespace aw::test {

// Lets the calling thread, and the threads it starts meanwhile, meet the
// entries under `root` as a player meets a client folder after one run with
// sudo: the player's own but for the `foreign` paths. When this process runs
// as root (whom modes do not stop), everything under `root` but the `foreign`
// paths goes to the user "nobody", and the thread's file-system user becomes
// "nobody"; the `foreign` paths stay root's. As any other user, each
// `foreign` path loses its write bits instead, which keeps a folder
// unchanged but leaves a file's mode its owner's to change.
// Throws std::runtime_error when the thread's user cannot be changed.
class ForeignPaths {
public:
    ForeignPaths(const std::string& root, std::vector<std::string> foreign);
    // Gives every entry its owner or mode, and the thread its user, back.
    ~ForeignPaths();
    ForeignPaths(const ForeignPaths&) = delete;
    ForeignPaths& operator=(const ForeignPaths&) = delete;

    // True when the foreign files' modes cannot be changed either: they
    // belong to another user.
    bool ModesForeign() const noexcept { return changed_user_; }

private:
    std::vector<std::tuple<std::string, uid_t, gid_t>> owners_;  // path, owner before
    std::vector<std::pair<std::string, mode_t>> modes_;          // path, mode before
    bool changed_user_ = false;
};

}  // namespace aw::test
