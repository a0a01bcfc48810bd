/*
 * Rewrites a file through one descriptor: the checks look at what was opened, not at the path
 * again, so a name swapped meanwhile changes nothing. Up to the checks a failure returns false;
 * from the mode change on it throws, and the old content may by then be partly overwritten.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "updates/base/Errors.h"
#include "updates/platform/InPlaceWrite.h"
#include "updates/platform/UniqueFd.h"

namespace aw {

bool OverwriteSameLength(const std::string& path, std::span<const std::byte> data) {
    UniqueFd file;
    do {
        // O_NONBLOCK makes the open of a FIFO without a reader fail at once instead of waiting for
        // one.
        file.Reset(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    } while (!file && errno == EINTR);
    if (!file) {
        return false;
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || status.st_size != static_cast<off_t>(data.size())) {
        return false;
    }
    // Before the new content is in it: nobody else may read what it becomes.
    if (::fchmod(file.Get(), 0600) != 0) {
        ThrowErrno(errno, path);
    }
    std::size_t written = 0;
    while (written < data.size()) {
        // A write may take only a part: after 60 of 100 bytes, the next asks for 40 at offset 60.
        const ssize_t count = ::pwrite(file.Get(), data.data() + written, data.size() - written,
                                       static_cast<off_t>(written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A count of 0 sets no errno and would loop forever, hence EIO.
        if (count <= 0) {
            ThrowErrno(count < 0 ? errno : EIO, path);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(file.Get()) != 0) {
        ThrowErrno(errno, path);
    }
    return true;
}

}  // namespace aw
