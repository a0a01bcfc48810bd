#include "updates/platform/FileMarks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "updates/platform/UniqueFd.h"

namespace aw::FileMarks {

Mark MarkOf(const std::string& path) noexcept {
    // Only files and folders are opened: opening a device or a pipe may do
    // something of its own.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 ||
        !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
        return Mark::None;
    }
    const UniqueFd entry(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    int flags = 0;
    if (!entry || ::ioctl(entry.Get(), FS_IOC_GETFLAGS, &flags) != 0) {
        return Mark::None;
    }
    if ((flags & FS_IMMUTABLE_FL) != 0) {
        return Mark::Immutable;
    }
    return (flags & FS_APPEND_FL) != 0 ? Mark::AppendOnly : Mark::None;
}

}  // namespace aw::FileMarks
