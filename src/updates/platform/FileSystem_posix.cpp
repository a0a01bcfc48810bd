/*
 * Carries out the path operations with direct system calls, leaving path arithmetic and folder
 * creation to std::filesystem. System errors are thrown through the ThrowIf overloads or
 * ThrowErrno. The queries about length, time and mode share Status, which separates a missing
 * entry from one that cannot be examined. The listings share List, which gets its folder from
 * OpenListing and, where links must not be followed, has KindOf look at it first. Nothing is kept
 * between calls, so an answer is only as fresh as its system call.
 */
#include "updates/platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "updates/base/Errors.h"
#include "updates/platform/File.h"

namespace aw::FileSystem {

namespace {

void ThrowIf(bool failed, std::string_view path) {
    if (failed) {
        ThrowErrno(errno, path);
    }
}

void ThrowIf(const std::error_code& code, std::string_view path) {
    if (code) {
        ThrowSystemError(code, path);
    }
}

// stat() or lstat() of `path`, or none when nothing is there. Other failures
// (no access to a folder on the way, an I/O error) are thrown.
std::optional<struct stat> Status(const std::string& path, bool follow) {
    struct stat status {};
    const int result = follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    if (result == 0) {
        return status;
    }
    // ENOTDIR means that a part on the way is no folder, as in "a/b" where "a" is a file, so
    // nothing can exist there either.
    if (errno == ENOENT || errno == ENOTDIR) {
        return std::nullopt;
    }
    ThrowErrno(errno, path);
}

// The length of the regular file at `path`, or none when there is none.
std::optional<std::int64_t> RegularFileLength(const std::string& path, bool follow) {
    const auto status = Status(path, follow);
    if (!status || !S_ISREG(status->st_mode)) {
        return std::nullopt;
    }
    return status->st_size;
}

// The folder at `path` open for a listing; with `follow` false, never
// through a link or mount point there.
std::unique_ptr<DIR, int (*)(DIR*)> OpenListing(const std::string& path, bool follow) {
    if (follow) {
        std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), &::closedir);
        ThrowIf(folder == nullptr, path);
        return folder;
    }
    // This look is needed besides O_NOFOLLOW below, which stops only a link in the last part of
    // the path: a mount point would open like any other folder.
    const Kind kind = KindOf(path);
    if (kind == Kind::Link || kind == Kind::MountPoint) {
        throw IoError(path + " is a link or a mount point, which is never listed through");
    }
    // O_NOFOLLOW: a link put there since the look is not gone through either.
    const int handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ThrowIf(handle < 0, path);
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(handle), &::closedir);
    // The listing owns the handle only once fdopendir succeeds. Until then it must be closed by
    // hand, with errno saved first because close may change it.
    if (folder == nullptr) {
        const int error = errno;
        ::close(handle);
        ThrowErrno(error, path);
    }
    return folder;
}

// Entries of one type, or of any type when `wanted_type` is none.
std::vector<std::string> List(const std::string& path, std::optional<unsigned char> wanted_type,
                              bool follow = true) {
    const auto folder = OpenListing(path, follow);
    std::vector<std::string> names;
    for (;;) {
        // Reset for every entry: a lookup below may leave errno set for an
        // entry that vanished meanwhile, which is no failure of the listing.
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        // readdir returns null both at the end and on failure; only errno, cleared before the
        // call, tells them apart.
        if (entry == nullptr) {
            ThrowIf(errno != 0, path);
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        unsigned char type = entry->d_type;
        // Some file systems leave the type out of the listing, so lstat supplies it, but only when
        // a type is wanted. A link or an entry that has vanished stays DT_UNKNOWN and is left out,
        // since the callers ask for DT_DIR or DT_REG.
        if (type == DT_UNKNOWN && wanted_type) {
            const auto status = Status(Join(path, name), false);
            type = !status                    ? DT_UNKNOWN
                   : S_ISDIR(status->st_mode) ? DT_DIR
                   : S_ISREG(status->st_mode) ? DT_REG
                                              : DT_UNKNOWN;
        }
        if (!wanted_type || type == *wanted_type) {
            names.emplace_back(name);
        }
    }
}

}  // namespace

char Separator() noexcept {
    return '/';
}

// `name` is appended as text, so an absolute one does not replace `base`: "a" and "/b" give
// "a//b".
std::string Join(std::string_view base, std::string_view name) {
    std::string joined(base);
    if (!joined.empty() && joined.back() != '/') {
        joined += '/';
    }
    joined += name;
    return joined;
}

// A ".." is removed as text, so "/a/link/../b" becomes "/a/b" even where the link leads elsewhere.
std::string FullPath(std::string_view path) {
    std::error_code code;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), code);
    ThrowIf(code, path);
    return full.lexically_normal().string();
}

std::string ListedPath(std::string_view folder, std::string_view name) {
    return Join(folder, name);
}

std::optional<std::string> ResolvedPath(const std::string& path) {
    // With a null buffer realpath allocates the result itself, so it has to be released with free.
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr),
                                                          &std::free);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

std::string Parent(std::string_view path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string FileName(std::string_view path) {
    return std::filesystem::path(path).filename().string();
}

bool FileExists(const std::string& path) {
    const auto status = Status(path, true);
    return status && S_ISREG(status->st_mode);
}

bool DirectoryExists(const std::string& path) {
    const auto status = Status(path, true);
    return status && S_ISDIR(status->st_mode);
}

bool EntryExists(const std::string& path) {
    return Status(path, false).has_value();
}

std::optional<std::int64_t> FileLength(const std::string& path) {
    return RegularFileLength(path, true);
}

std::optional<std::int64_t> FileLengthNotFollowing(const std::string& path) {
    return RegularFileLength(path, false);
}

std::chrono::system_clock::time_point LastWriteTime(const std::string& path) {
    const auto status = Status(path, true);
    if (!status) {
        ThrowErrno(ENOENT, path);
    }
    const auto since_epoch = std::chrono::seconds(status->st_mtim.tv_sec) +
                             std::chrono::nanoseconds(status->st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

void CreateDirectories(const std::string& path) {
    std::error_code code;
    std::filesystem::create_directories(path, code);
    ThrowIf(code, path);
}

// Nothing holds an entry in the way of a change here: no waits to cancel.
void Move(const std::string& from, const std::string& to, bool replace, const std::stop_token&) {
    if (replace) {
        ThrowIf(::rename(from.c_str(), to.c_str()) != 0, from + " -> " + to);
        return;
    }
    // The kernel tests for `to` and renames in one step, so an entry that appears at the last
    // moment is not overwritten.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
        0) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        ThrowErrno(errno, from + " -> " + to);
    }
    // A file system without RENAME_NOREPLACE: refuse an existing target first.
    if (EntryExists(to)) {
        ThrowErrno(EEXIST, from + " -> " + to);
    }
    ThrowIf(::rename(from.c_str(), to.c_str()) != 0, from + " -> " + to);
}

void RemoveFile(const std::string& path, const std::stop_token&) {
    ThrowIf(::unlink(path.c_str()) != 0 && errno != ENOENT, path);
}

void RemoveEmptyDirectory(const std::string& path) {
    ThrowIf(::rmdir(path.c_str()) != 0 && errno != ENOENT, path);
}

std::optional<std::string> ReadLink(const std::string& path) {
    const auto status = Status(path, false);
    if (!status || !S_ISLNK(status->st_mode)) {
        return std::nullopt;
    }
    // One byte more than the reported length lets a complete read leave room: a target of 5 bytes
    // gets a buffer of 6, and the 5 that readlink returns is below 6. Links that report a length
    // of 0, as some in /proc do, start with 1 byte and grow below.
    std::string target(static_cast<std::size_t>(status->st_size) + 1, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        ThrowIf(length < 0, path);
        // readlink cuts a long target without an error and adds no terminator, so a completely
        // filled buffer may hold only a part and is read again at twice the size.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

void CreateSymlink(const std::string& target, const std::string& path) {
    ThrowIf(::symlink(target.c_str(), path.c_str()) != 0, path);
}

bool HasExecutableBits() noexcept {
    return true;
}

bool IsExecutable(const std::string& path) {
    const auto status = Status(path, true);
    return status && S_ISREG(status->st_mode) && (status->st_mode & S_IXUSR) != 0;
}

void SetExecutable(const std::string& path, bool executable) {
    const auto status = Status(path, true);
    if (!status) {
        ThrowErrno(ENOENT, path);
    }
    // Drops the file type bits but keeps set-user-id, set-group-id and sticky, which the chmod
    // below would otherwise clear.
    mode_t mode = status->st_mode & 07777;
    // Shifting a read bit by two puts it on the execute bit of the same class: 0640 gives 0440,
    // then 0110, so the mode becomes 0750. Clearing takes the execute bits of all three classes,
    // which turns 0750 back into 0640.
    const mode_t execute_where_readable = (mode & 0444) >> 2;
    mode = executable ? (mode | execute_where_readable) : (mode & ~mode_t{0111});
    ThrowIf(::chmod(path.c_str(), mode) != 0, path);
}

namespace {

bool Refusal(int error_number) {
    return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

}  // namespace

// Adding or deleting an entry needs both write and search permission on the folder. An error such
// as ENOENT is no refusal, so it gives true.
bool CanChangeEntries(const std::string& path) {
    // The effective user's rights (and the file-system user's, which is what
    // the system checks for every other call), not the real user's.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 || !Refusal(errno);
}

bool CanChangeMode(const std::string& path) {
    const auto status = Status(path, true);
    // Only the owner or a privileged process may call chmod on a file, so setting the present mode
    // again puts just that right to the test.
    return !status || ::chmod(path.c_str(), status->st_mode & 07777) == 0 || !Refusal(errno);
}

std::vector<std::string> ListDirectories(const std::string& path) {
    return List(path, DT_DIR);
}

std::vector<std::string> ListFiles(const std::string& path) {
    return List(path, DT_REG);
}

std::vector<std::string> ListEntries(const std::string& path) {
    return List(path, std::nullopt);
}

std::vector<std::string> ListDirectoriesNotFollowing(const std::string& path) {
    return List(path, DT_DIR, false);
}

std::vector<std::string> ListEntriesNotFollowing(const std::string& path) {
    return List(path, std::nullopt, false);
}

void SyncDirectory(const std::string& path) {
    File folder = File::OpenRead(path);
    folder.Sync();
}

// syncfs covers the whole file system that holds the opened entry, so the list of files is not
// needed here.
void SyncFileSystem(const std::string& path, std::span<const std::string>) {
    File any = File::OpenRead(path);
    ThrowIf(::syncfs(any.Handle()) != 0, path);
}

}  // namespace aw::FileSystem
