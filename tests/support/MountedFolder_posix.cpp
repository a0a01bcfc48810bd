#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "support/MountedFolder.h"

namespace aw::test {

MountedFolder::MountedFolder(std::string at, Kind kind, const std::string& from)
    : at_(std::move(at)) {
    const int result = kind == Kind::NewFileSystem
                           ? ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=16m")
                           : ::mount(from.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr);
    if (result != 0) {
        refused_ = "this system mounts nothing here (" + std::string(std::strerror(errno)) +
                   "): mounting needs the superuser";
    }
}

MountedFolder::~MountedFolder() {
    if (!refused_) {
        // Detached even while something still holds it open, so that the
        // test's folder can always be removed.
        ::umount2(at_.c_str(), MNT_DETACH);
    }
}

}  // namespace aw::test
