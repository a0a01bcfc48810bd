/*
 * Mounts through the Linux mount call and ties the unmount to the object's lifetime. A refusal is
 * returned as an object with a reason and an empty path, not thrown, and the empty path keeps the
 * destructor from unmounting something it never mounted.
 */
#include "support/ScopedMount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace aw::test {

ScopedMount ScopedMount::Tmpfs(const std::string& path) {
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=4m") != 0) {
        return ScopedMount(
            {}, std::string("this system mounts no tmpfs here: ") + std::strerror(errno));
    }
    return ScopedMount(path, std::nullopt);
}

ScopedMount ScopedMount::Bind(const std::string& source, const std::string& path) {
    if (::mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return ScopedMount(
            {}, std::string("this system makes no bind mount here: ") + std::strerror(errno));
    }
    return ScopedMount(path, std::nullopt);
}

// Emptying the other path leaves one owner, so the folder is unmounted once.
ScopedMount::ScopedMount(ScopedMount&& other) noexcept
    : path_(std::exchange(other.path_, {})), refused_(std::move(other.refused_)) {}

ScopedMount::~ScopedMount() {
    if (!path_.empty()) {
        ::umount2(path_.c_str(), MNT_DETACH);
    }
}

}  // namespace aw::test
