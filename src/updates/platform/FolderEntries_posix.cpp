#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/FolderEntries.h"

namespace aw {

namespace {

// Nothing there, or something that is no folder on the way to it.
bool Gone(int error_number) noexcept {
    return error_number == ENOENT || error_number == ENOTDIR;
}

std::uint64_t Device(const struct statx& status) noexcept {
    return ::makedev(status.stx_dev_major, status.stx_dev_minor);
}

EntryKind KindOf(std::uint16_t mode) noexcept {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return EntryKind::File;
        case S_IFDIR:
            return EntryKind::Folder;
        case S_IFLNK:
            return EntryKind::Link;
        default:
            return EntryKind::Other;
    }
}

// The entry `name` relative to `folder`, never followed nor mounted on the
// way; none when it is missing. `path` names it in an error (made only
// then: the walk looks at many entries).
template <class PathOf>
std::optional<struct statx> StatusAt(int folder, const char* name, int flags, PathOf&& path) {
    struct statx status {};
    if (::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_SIZE, &status) == 0) {
        return status;
    }
    if (Gone(errno)) {
        return std::nullopt;
    }
    ThrowErrno(errno, path());
}

}  // namespace

FolderEntries FolderEntries::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (Gone(errno)) {
            return FolderEntries(path, kNone, 0);
        }
        ThrowErrno(errno, path);
    }
    FolderEntries folder(path, fd, 0);
    const auto status = StatusAt(fd, "", AT_EMPTY_PATH, [&] { return path; });
    if (!status) {
        ThrowErrno(ENOENT, path);  // an open folder always has a status
    }
    folder.start_ = Device(*status);
    return folder;
}

FolderEntries::~FolderEntries() {
    if (native_ != kNone) {
        ::close(static_cast<int>(native_));
    }
}

EntryStatus FolderEntries::Look(std::string_view name) const {
    if (native_ == kNone) {
        return {};
    }
    const std::string text(name);
    const auto status = StatusAt(static_cast<int>(native_), text.c_str(), 0,
                                 [&] { return FileSystem::Join(path_, name); });
    if (!status) {
        return {};
    }
    EntryStatus entry{KindOf(status->stx_mode), 0, false};
    if (entry.Kind == EntryKind::File) {
        entry.Size = static_cast<std::int64_t>(status->stx_size);
    }
    // Only a folder's device number tells: overlay file systems (containers)
    // give files of their lower layers devices of their own, although every
    // rename between them works. A file of another file system stands below
    // a folder that tells, or is bind-mounted itself.
    if (entry.Kind == EntryKind::Folder && Device(*status) != start_) {
        entry.OtherFileSystem = true;
    }
    // A bind mount of a folder of the same file system keeps its device
    // number, yet renames across it fail all the same.
    if ((status->stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (status->stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        entry.OtherFileSystem = true;
    }
    return entry;
}

FolderEntries FolderEntries::Enter(std::string_view name) const {
    std::string path = FileSystem::Join(path_, name);
    if (native_ == kNone) {
        return FolderEntries(std::move(path), kNone, start_);
    }
    const std::string text(name);
    const int fd = ::openat(static_cast<int>(native_), text.c_str(),
                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (Gone(errno) || errno == ELOOP) {
            return FolderEntries(std::move(path), kNone, start_);
        }
        ThrowErrno(errno, path);
    }
    return FolderEntries(std::move(path), fd, start_);
}

}  // namespace aw
