#include "support/ImmutableFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

namespace aw::test {

namespace {

// Sets or clears the immutable flag; false when the system refuses.
bool SetImmutable(const std::string& path, bool immutable) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(file);
    return done;
}

}  // namespace

ImmutableFile::ImmutableFile(std::string path)
    : path_(std::move(path)), set_(SetImmutable(path_, true)) {}

ImmutableFile::~ImmutableFile() {
    if (set_) {
        SetImmutable(path_, false);
    }
}

}  // namespace aw::test
