#include "support/TmpfsMount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace aw::test {

TmpfsMount::TmpfsMount(std::string path) : path_(std::move(path)) {
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=4m") != 0) {
        refused_ = std::string("no file system can be mounted here: ") + std::strerror(errno);
    }
}

TmpfsMount::~TmpfsMount() {
    Unmount();
}

void TmpfsMount::Unmount() {
    if (!refused_) {
        // Detached: a test that failed half-way may still hold something in
        // it open.
        ::umount2(path_.c_str(), MNT_DETACH);
        refused_ = "unmounted";
    }
}

}  // namespace aw::test
