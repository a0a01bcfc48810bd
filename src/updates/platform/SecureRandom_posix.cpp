#include "updates/platform/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

#include "updates/base/Errors.h"

namespace aw {

Bytes RandomBytes(std::size_t count) {
    Bytes bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        // getrandom may return fewer bytes than asked for large requests, or
        // be interrupted by a signal before it returns any.
        const ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno, "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace aw
