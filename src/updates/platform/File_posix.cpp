/*
 * Wraps one POSIX descriptor in a movable owner: Open obtains it, the other calls work on it, and
 * Close or the destructor gives it back. A handle of -1 means that nothing is held, as after a
 * move or Close. Failures are thrown with the path, but the destructor, move assignment and
 * AdviseSequential drop them.
 */
#include "updates/platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "updates/base/Errors.h"

namespace aw {

namespace {

bool IsSymbolicLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

// Nothing keeps a deleted name here: an exclusive create has nothing to wait
// for.
File File::Open(const std::string& path, int flags, FileAccess access, LastLink link,
                const std::stop_token&) {
    const bool owner_only = access == FileAccess::OwnerOnly;
    const mode_t mode = owner_only ? 0600 : 0666;
    if (link == LastLink::Refuse) {
        flags |= O_NOFOLLOW;
    }
    int handle;
    do {
        handle = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        // Saved at once, because the lstat in IsSymbolicLink may overwrite errno before ThrowErrno
        // needs it.
        const int error = errno;
        if (error == EEXIST && (flags & O_EXCL) != 0) {
            RefuseExisting(path);
        }
        // ELOOP also stands for too many links on the way to the last segment.
        if (error == ELOOP && link == LastLink::Refuse && IsSymbolicLink(path)) {
            RefuseLink(path);
        }
        ThrowErrno(error, path);
    }
    // From here the File owns the descriptor, so a throw from the fchmod step still closes it.
    File file(path, handle);
    // The mode above is only for a new file; one that was there keeps its
    // own otherwise.
    if (owner_only && (flags & O_CREAT) != 0 && ::fchmod(handle, mode) != 0) {
        ThrowErrno(errno, path);
    }
    return file;
}

File::File(File&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) {
            ::close(handle_);
        }
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() {
    if (handle_ >= 0) {
        ::close(handle_);
    }
}

// May return fewer bytes than the buffer holds; 0 for a non-empty buffer means the end of the
// file.
std::size_t File::Read(std::span<std::byte> buffer) {
    for (;;) {
        const ssize_t count = ::read(handle_, buffer.data(), buffer.size());
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            ThrowErrno(errno, path_);
        }
    }
}

void File::Write(std::span<const std::byte> data) {
    while (!data.empty()) {
        const ssize_t count = ::write(handle_, data.data(), data.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno, path_);
        }
        // A write may be partial: if 4 of 10 bytes were taken, the next round sends the remaining
        // 6.
        data = data.subspan(static_cast<std::size_t>(count));
    }
}

void File::Sync() {
    if (::fsync(handle_) != 0) {
        ThrowErrno(errno, path_);
    }
}

std::int64_t File::Length() const {
    struct stat status {};
    if (::fstat(handle_, &status) != 0) {
        ThrowErrno(errno, path_);
    }
    return status.st_size;
}

void File::AdviseSequential() noexcept {
    ::posix_fadvise(handle_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void File::Close() {
    // Given up before the close, so that the destructor cannot close the same number again, even
    // when this throws. EINTR is not retried: on Linux the descriptor is already released and may
    // by then belong to another open.
    const int handle = std::exchange(handle_, -1);
    if (handle >= 0 && ::close(handle) != 0 && errno != EINTR) {
        ThrowErrno(errno, path_);
    }
}

}  // namespace aw
