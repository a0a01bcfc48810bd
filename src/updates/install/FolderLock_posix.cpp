#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"

namespace aw {

FolderLock FolderLock::Take(const std::string& folder) {
    const std::string path = PrepareLockFile(folder);
    int handle;
    do {
        handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        try {
            ThrowErrno(errno, path);
        } catch (const AccessDeniedError& error) {
            ExplainRefusal(error, path);
        }
    }
    // The lock stays with the object until Dispose; a flock belongs to this
    // open file description, so a second open in this process conflicts too.
    FolderLock lock(handle);
    int result;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) {
            throw FolderHeldException(folder + ": another launcher is updating this folder");
        }
        ThrowErrno(errno, path);
    }
    return lock;
}

void FolderLock::Dispose() noexcept {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

}  // namespace aw
