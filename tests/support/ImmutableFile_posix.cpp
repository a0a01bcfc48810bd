/*
 * Sets an inode flag through ioctl for the object's life and remembers whether that worked, so the
 * destructor clears only a flag it set.
 */
#include "support/ImmutableFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

namespace aw::test {

namespace {

// Sets or clears the flag `bit`; false when the system refuses.
bool SetFlag(const std::string& path, int bit, bool on) {
    // Reading rights suffice to open the file for these ioctls, and O_NONBLOCK keeps a FIFO from
    // blocking the open.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // SETFLAGS replaces the whole set, so the other flags are read first and carried over.
        flags = on ? (flags | bit) : (flags & ~bit);
        done = ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(file);
    return done;
}

}  // namespace

ImmutableFile::ImmutableFile(std::string path, Flag flag)
    : path_(std::move(path)),
      flag_(flag == Flag::AppendOnly ? FS_APPEND_FL : FS_IMMUTABLE_FL),
      set_(SetFlag(path_, flag_, true)) {}

ImmutableFile::~ImmutableFile() {
    if (set_) {
        SetFlag(path_, flag_, false);
    }
}

}  // namespace aw::test
