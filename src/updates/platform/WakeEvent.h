#pragma once

#include "updates/platform/UniqueFd.h"

namespace aw {

// A descriptor that poll() can wait on beside others, to be woken from another
// thread or from a stop callback: Signal() makes Fd() readable until Clear().
// POSIX only, like the waits that use it.
class WakeEvent {
public:
    // Throws IoError when the system has no descriptor to give.
    WakeEvent();

    int Fd() const noexcept { return fd_.Get(); }
    // Safe from any thread at any time.
    void Signal() noexcept;
    void Clear() noexcept;

private:
    UniqueFd fd_;
};

}  // namespace aw
