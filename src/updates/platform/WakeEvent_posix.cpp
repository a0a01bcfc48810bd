#include "updates/platform/WakeEvent.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

#include "updates/base/Errors.h"

namespace aw {

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_) {
        ThrowErrno(errno, "eventfd");
    }
}

void WakeEvent::Signal() noexcept {
    // The counter cannot overflow in practice, and a full one is still
    // readable, which is all a waiter looks at.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd_.Get(), &one, sizeof one);
}

void WakeEvent::Clear() noexcept {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(fd_.Get(), &count, sizeof count);
}

}  // namespace aw
