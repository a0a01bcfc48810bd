#include "core/LocalTime.h"

#include <time.h>

namespace aw::LocalTime {

namespace {
constexpr std::int64_t kTicksPerSecond = 10000000;
}  // namespace

DateTimeOffset Now() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    // The offset comes from the zone's rules at this instant, so it follows
    // daylight saving time.
    const long offset_seconds = ::localtime_r(&now.tv_sec, &local) ? local.tm_gmtoff : 0;
    const std::int64_t local_seconds = static_cast<std::int64_t>(now.tv_sec) + offset_seconds;
    return DateTimeOffset{kUnixEpochTicks + local_seconds * kTicksPerSecond + now.tv_nsec / 100,
                          static_cast<std::int32_t>(offset_seconds / 60)};
}

}  // namespace aw::LocalTime
