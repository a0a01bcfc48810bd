#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "updates/base/Errors.h"
#include "updates/launch/LauncherLock.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

// Another launcher's Dispose may delete the lock file, or an empty
// ".aw-launcher", between our steps; each such turn starts again.
constexpr int kAttempts = 16;

int OpenNoFollow(int at, const char* name, int flags) {
    int handle;
    do {
        handle = ::openat(at, name, flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

bool Locked(int handle) {
    int result;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK) {
        ThrowErrno(errno, "flock");
    }
    return false;
}

// True when the name "lock" in `folder` still names the locked file: a holder
// that let go deletes it, and a lock on a deleted file keeps nobody out.
bool StillNamed(int folder, int handle) {
    struct stat held {};
    struct stat named {};
    return ::fstat(handle, &held) == 0 &&
           ::fstatat(folder, "lock", &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

std::optional<LauncherLock> LauncherLock::TryTake(const std::string& folder) {
    const std::string state = FileSystem::Join(folder, ".aw-launcher");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        FileSystem::CreateDirectories(state);
        const int directory = OpenNoFollow(AT_FDCWD, state.c_str(), O_RDONLY | O_DIRECTORY);
        if (directory < 0) {
            if (errno == ENOENT) {
                continue;
            }
            if (errno == ELOOP || errno == ENOTDIR) {
                throw IoError(state + " is a link, which is not followed");
            }
            ThrowErrno(errno, state);
        }
        const int handle = OpenNoFollow(directory, "lock", O_RDWR | O_CREAT);
        const int open_error = errno;
        if (handle < 0) {
            ::close(directory);
            if (open_error == ENOENT) {
                continue;
            }
            ThrowErrno(open_error, FileSystem::Join(state, "lock"));
        }
        bool locked = false;
        try {
            locked = Locked(handle);
        } catch (...) {
            ::close(handle);
            ::close(directory);
            throw;
        }
        const bool named = locked && StillNamed(directory, handle);
        ::close(directory);
        if (named) {
            return LauncherLock(state, handle);
        }
        ::close(handle);
        if (!locked) {
            return std::nullopt;
        }
    }
    throw IoError(FileSystem::Join(state, "lock") + ": the lock file keeps changing");
}

void LauncherLock::Dispose() noexcept {
    if (handle_ < 0) {
        return;
    }
    // Deleted while still held, so that whoever opens the name next gets a
    // new file and the lock, not the old file's lock.
    const std::string lock = state_folder_ + "/lock";
    ::unlink(lock.c_str());
    ::close(static_cast<int>(handle_));
    handle_ = -1;
    ::rmdir(state_folder_.c_str());
}

}  // namespace aw
