#include "core/LocalTime.h"

#include <windows.h>

namespace aw::LocalTime {

namespace {
// 100-nanosecond ticks from 0001-01-01 to 1601-01-01, the FILETIME epoch.
constexpr std::int64_t kFileTimeEpochTicks = 504911232000000000;
constexpr std::int64_t kTicksPerMinute = 600000000;

std::int64_t Ticks(const SYSTEMTIME& time) {
    FILETIME file_time{};
    ::SystemTimeToFileTime(&time, &file_time);
    return kFileTimeEpochTicks +
           ((static_cast<std::int64_t>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime);
}
}  // namespace

DateTimeOffset Now() noexcept {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    SYSTEMTIME utc{};
    ::FileTimeToSystemTime(&now, &utc);
    SYSTEMTIME local = utc;
    // Converting this instant, rather than reading the zone's bias, applies the
    // daylight saving rule in force now.
    ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    const std::int64_t local_ticks = Ticks(local);
    return DateTimeOffset{local_ticks,
                          static_cast<std::int32_t>((local_ticks - Ticks(utc)) / kTicksPerMinute)};
}

}  // namespace aw::LocalTime
