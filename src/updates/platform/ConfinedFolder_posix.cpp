#include "updates/platform/ConfinedFolder.h"
#include "updates/platform/ConfinedSteps.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/UniqueFd.h"

namespace aw::ConfinedFolder::detail {

namespace {

// The file system and whether the folder is the root of a mount: a bind
// mount of the same file system keeps the device number, so the device
// alone does not tell.
struct Mount {
    dev_t Device = 0;
    bool Root = false;
};

Mount MountOf(int fd, const std::string& full) {
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &status) != 0) {
        ThrowErrno(errno, full);
    }
    return {makedev(status.stx_dev_major, status.stx_dev_minor),
            (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0};
}

// The folders from the root down, each opened relative to the one above.
class Walk {
public:
    explicit Walk(const std::string& root) : root_(root) {
        current_.Reset(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!current_) {
            ThrowErrno(errno, root);
        }
        device_ = MountOf(current_.Get(), root).Device;
    }

    // Goes down into `name`, a folder below the current one; with `create`
    // a missing one is made first. Throws Blocked for a link or mount point.
    void Down(const std::string& name, bool create) {
        path_ += path_.empty() ? name : "/" + name;
        const std::string full = FileSystem::Join(root_, path_);
        int fd = Open(name);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(current_.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                ThrowErrno(errno, full);
            }
            fd = Open(name);
        }
        if (fd < 0) {
            const int error = errno;
            struct stat status {};
            if (::fstatat(current_.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode)) {
                throw Blocked{{root_, path_, ObstacleKind::Link}};
            }
            ThrowErrno(error, full);
        }
        current_.Reset(fd);
        const Mount mount = MountOf(fd, full);
        if (mount.Root || mount.Device != device_) {
            throw Blocked{{root_, path_, ObstacleKind::MountPoint}};
        }
    }

    int Fd() const noexcept { return current_.Get(); }
    std::string Full(std::string_view name) const {
        return FileSystem::Join(
            root_, path_.empty() ? std::string(name) : path_ + "/" + std::string(name));
    }
    dev_t Device() const noexcept { return device_; }

private:
    // A symbolic link is no folder here: O_NOFOLLOW with O_DIRECTORY fails
    // on one, and O_PATH needs no right to read the folder.
    int Open(const std::string& name) const {
        return ::openat(current_.Get(), name.c_str(),
                        O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }

    std::string root_;
    std::string path_;
    UniqueFd current_;
    dev_t device_ = 0;
};

// Whether the entry `name` of the folder open at `folder` is a folder itself
// (not a link to one), from its listed type where the listing knows it.
bool IsFolder(int folder, const char* name, unsigned char listed_type, const std::string& full) {
    if (listed_type != DT_UNKNOWN) {
        return listed_type == DT_DIR;
    }
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        ThrowErrno(errno, full);
    }
    return S_ISDIR(status.st_mode);
}

// Where a tree removal is: the root it works below, and the device it stays
// on.
struct Tree {
    const std::string& Root;
    dev_t Device;
};

void RemoveEntry(int folder, const std::string& name, unsigned char listed_type,
                 const std::string& at, const std::string& full, const Tree& tree);

// Deletes the entries of the folder open at `folder` (the path `at` below the
// root), never following a link and never entering another file system.
void RemoveChildren(int folder, const std::string& at, const std::string& full, const Tree& tree) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<DIR, int (*)(DIR*)> entries(listing < 0 ? nullptr : ::fdopendir(listing),
                                                &::closedir);
    if (!entries) {
        const int error = errno;
        if (listing >= 0) {
            ::close(listing);
        }
        ThrowErrno(error, full);
    }
    for (errno = 0; const dirent* entry = ::readdir(entries.get()); errno = 0) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            RemoveEntry(folder, name, entry->d_type, at + "/" + name, full + "/" + name, tree);
        }
    }
    if (errno != 0) {
        ThrowErrno(errno, full);
    }
}

// Deletes the entry `name` of the folder open at `folder` with all its
// content.
void RemoveEntry(int folder, const std::string& name, unsigned char listed_type,
                 const std::string& at, const std::string& full, const Tree& tree) {
    if (!IsFolder(folder, name.c_str(), listed_type, full)) {
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            ThrowErrno(errno, full);
        }
        return;
    }
    const UniqueFd inner(
        ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner) {
        ThrowErrno(errno, full);
    }
    const Mount mount = MountOf(inner.Get(), full);
    if (mount.Root || mount.Device != tree.Device) {
        throw Blocked{{tree.Root, at, ObstacleKind::MountPoint}};
    }
    RemoveChildren(inner.Get(), at, full, tree);
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        ThrowErrno(errno, full);
    }
}

// Renames the entry `from_name` of the folder `source` has reached to
// `to_name` in the folder `target` has reached, never replacing one there.
void RenameEntry(const Walk& source, const std::string& from_name, const Walk& target,
                 const std::string& to_name) {
    const std::string what = source.Full(from_name) + " -> " + target.Full(to_name);
    if (::syscall(SYS_renameat2, source.Fd(), from_name.c_str(), target.Fd(), to_name.c_str(),
                  RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        ThrowErrno(errno, what);
    }
    // A file system without RENAME_NOREPLACE: refuse an existing target first.
    struct stat status {};
    if (::fstatat(target.Fd(), to_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        ThrowErrno(EEXIST, what);
    }
    if (::renameat(source.Fd(), from_name.c_str(), target.Fd(), to_name.c_str()) != 0) {
        ThrowErrno(errno, what);
    }
}

}  // namespace

void Rename(const std::string& from_root, std::string_view from, const std::string& to_root,
            std::string_view to) {
    WalkBoth<Walk>(from_root, from, to_root, to, RenameEntry);
}

void MakeFolders(const std::string& root, std::string_view path) {
    Walk walk(root);
    DownMaking(walk, path);
}

void RemoveAll(const std::string& root, std::string_view path) {
    Walk walk(root);
    const std::string name = ToParentOf(walk, path);
    RemoveEntry(walk.Fd(), name, DT_UNKNOWN, std::string(path), walk.Full(name),
                Tree{root, walk.Device()});
}

void RemoveFolder(const std::string& root, std::string_view path) {
    Walk walk(root);
    const std::string name = ToParentOf(walk, path);
    if (::unlinkat(walk.Fd(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        ThrowErrno(errno, walk.Full(name));
    }
}

void Symlink(const std::string& root, const std::string& target, std::string_view path) {
    Walk walk(root);
    const std::string name = ToParentOf(walk, path);
    if (::symlinkat(target.c_str(), walk.Fd(), name.c_str()) != 0) {
        ThrowErrno(errno, walk.Full(name));
    }
}

}  // namespace aw::ConfinedFolder::detail
