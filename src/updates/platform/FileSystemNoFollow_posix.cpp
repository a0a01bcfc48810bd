// The parts of FileSystem that must never go through a link or into another
// file system: what they delete or list belongs to the launcher only where
// it stands in the launcher's own folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/UniqueFd.h"

namespace aw::FileSystem {

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether the folder `name` in the open folder `parent` (AT_FDCWD: `name` is
// a path), whose lstat is `status`, has another file system mounted on it.
// Another device is one; a bind mount of the same file system keeps the
// device, and only the mount-root attribute (Linux 5.8 and later) tells it.
bool IsMountPoint(int parent, const char* name, const struct stat& status, dev_t parent_device) {
    if (status.st_dev != parent_device) {
        return true;
    }
    struct statx extended {};
    return ::statx(parent, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &extended) ==
               0 &&
           (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The device of the folder that holds the folder at `path`: ".." of the
// folder itself, so that a link on the way to it does not count.
dev_t ParentDevice(const std::string& path) {
    struct stat parent {};
    if (::stat(Join(path, "..").c_str(), &parent) != 0) {
        ThrowErrno(errno, path);
    }
    return parent.st_dev;
}

// The first failure of a tree removal, which goes on with the rest.
class Failures {
public:
    void Note(int error_number, const std::string& path) {
        if (!first_) {
            first_ = [error_number, path] { ThrowErrno(error_number, path); };
        }
    }
    void NoteMountPoint(const std::string& path) {
        if (!first_) {
            first_ = [path] { ThrowMountPoint(path); };
        }
    }
    void ThrowFirst() const {
        if (first_) {
            first_();
        }
    }

    [[noreturn]] static void ThrowMountPoint(const std::string& path) {
        throw IoError(path + " is another file system mounted here, which is never deleted");
    }

private:
    std::function<void()> first_;
};

void RemoveChildren(int folder, const std::string& path, dev_t device, Failures& failures);

// Deletes the entry `name` of the open folder `folder`, learning its kind
// once: from the listing where it tells, else from fstatat.
void RemoveEntry(int folder, const char* name, unsigned char type, const std::string& path,
                 dev_t device, Failures& failures) {
    struct stat status {};
    if (type == DT_UNKNOWN || type == DT_DIR) {
        if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                failures.Note(errno, path);
            }
            return;
        }
        type = S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_DIR) {
        if (IsMountPoint(folder, name, status, device)) {
            failures.NoteMountPoint(path);
            return;
        }
        const UniqueFd inner(::openat(folder, name, kOpenFolder));
        if (!inner) {
            // Replaced by a link or a file since it was looked at: that goes
            // itself, below.
            if (errno != ENOTDIR && errno != ELOOP) {
                if (errno != ENOENT) {
                    failures.Note(errno, path);
                }
                return;
            }
        } else {
            RemoveChildren(inner.Get(), path, device, failures);
            if (::unlinkat(folder, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
                failures.Note(errno, path);
            }
            return;
        }
    }
    if (::unlinkat(folder, name, 0) != 0 && errno != ENOENT) {
        failures.Note(errno, path);
    }
}

// Deletes every entry of the open folder `folder` (at `path`, for messages),
// never leaving the file system `device`.
void RemoveChildren(int folder, const std::string& path, dev_t device, Failures& failures) {
    const int listed = ::dup(folder);
    std::unique_ptr<DIR, int (*)(DIR*)> listing(listed < 0 ? nullptr : ::fdopendir(listed),
                                                &::closedir);
    if (listing == nullptr) {
        failures.Note(errno, path);
        if (listed >= 0) {
            ::close(listed);
        }
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            if (errno != 0) {
                failures.Note(errno, path);
            }
            return;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            RemoveEntry(folder, entry->d_name, entry->d_type, Join(path, name), device, failures);
        }
    }
}

}  // namespace

Kind KindOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return Kind::Missing;
        }
        ThrowErrno(errno, path);
    }
    if (S_ISLNK(status.st_mode)) {
        return Kind::Link;
    }
    if (!S_ISDIR(status.st_mode)) {
        return Kind::Other;
    }
    return IsMountPoint(AT_FDCWD, path.c_str(), status, ParentDevice(path)) ? Kind::MountPoint
                                                                            : Kind::Folder;
}

void RemoveTree(const std::string& path, const std::stop_token&) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return;
        }
        ThrowErrno(errno, path);
    }
    if (!S_ISDIR(status.st_mode)) {
        RemoveFile(path);
        return;
    }
    if (IsMountPoint(AT_FDCWD, path.c_str(), status, ParentDevice(path))) {
        Failures::ThrowMountPoint(path);
    }
    const UniqueFd folder(::open(path.c_str(), kOpenFolder));
    if (!folder) {
        ThrowErrno(errno, path);
    }
    Failures failures;
    RemoveChildren(folder.Get(), path, status.st_dev, failures);
    failures.ThrowFirst();
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
        ThrowErrno(errno, path);
    }
}

}  // namespace aw::FileSystem
