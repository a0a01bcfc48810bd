#include "updates/platform/FileSwap.h"

#include <unistd.h>

#include <cerrno>

#include "updates/base/Errors.h"

namespace aw::FileSwap {

bool RenamesOverRunningFiles() noexcept {
    return true;
}

bool TryHardLink(const std::string& existing, const std::string& link) {
    if (::link(existing.c_str(), link.c_str()) == 0) {
        return true;
    }
    switch (errno) {
        case EPERM:  // a file system without links, or the system's link protection
        case ENOTSUP:
        case EMLINK:
        case EXDEV:
            return false;
        default:
            ThrowErrno(errno, existing + " -> " + link);
    }
}

}  // namespace aw::FileSwap
