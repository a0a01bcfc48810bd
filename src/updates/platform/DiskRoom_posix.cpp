#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

#include "updates/base/Errors.h"
#include "updates/platform/DiskRoom.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

// The nearest of `path` and its parents that exists.
std::string Existing(std::string path, struct stat& status) {
    while (::stat(path.c_str(), &status) != 0) {
        const std::string parent = FileSystem::Parent(path);
        if (errno != ENOENT || parent.empty() || parent == path) {
            ThrowErrno(errno, path);
        }
        path = parent;
    }
    return path;
}

// The folder where the file system of `path` (whose device is `device`) is
// mounted: the last parent on the way up that is still on that device.
std::string MountPoint(std::string path, dev_t device) {
    for (;;) {
        const std::string parent = FileSystem::Parent(path);
        struct stat status {};
        if (parent.empty() || parent == path || ::stat(parent.c_str(), &status) != 0 ||
            status.st_dev != device) {
            return path;
        }
        path = parent;
    }
}

}  // namespace

DiskRoom DiskRoom::Of(const std::string& path) {
    struct stat status {};
    const std::string existing = Existing(FileSystem::FullPath(path), status);
    struct statvfs volume {};
    if (::statvfs(existing.c_str(), &volume) != 0) {
        ThrowErrno(errno, existing);
    }
    const auto limit = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    const unsigned long long blocks = volume.f_bavail;
    const unsigned long long size = volume.f_frsize;
    const unsigned long long free = size != 0 && blocks > limit / size ? limit : blocks * size;
    return {static_cast<std::int64_t>(free), MountPoint(existing, status.st_dev)};
}

}  // namespace aw
