/*
 * Shifts the system clock's time from its 1970 epoch to the year 1 epoch, in 100-nanosecond ticks;
 * as the offset is zero, clock time and UTC coincide.
 */
#include "updates/base/DateTimeOffset.h"

#include <chrono>

namespace aw {

DateTimeOffset DateTimeOffset::UtcNow() {
    // Ticks from 0001-01-01 to 1970-01-01, the system clock's epoch.
    constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto since_epoch =
        std::chrono::floor<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return DateTimeOffset{kUnixEpochTicks + since_epoch.count(), 0};
}

}  // namespace aw
