/*
 * Builds a DateTimeOffset for tests from calendar fields, by way of the time since the Unix epoch.
 */
#pragma once

#include <chrono>
#include <cstdint>

#include "core/LocalTime.h"
#include "updates/base/DateTimeOffset.h"

namespace aw::test {

// The given clock time with the given offset from UTC in minutes.
inline DateTimeOffset At(int year, unsigned month, unsigned day, int hour, int minute, int second,
                         int millisecond, std::int32_t offset_minutes) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} /
                        std::chrono::day{day}};
    const auto since_epoch = date.time_since_epoch() + hours{hour} + minutes{minute} +
                             seconds{second} + milliseconds{millisecond};
    // A tick is 100 ns, ten to a microsecond, so one second adds 10000000. The clock time is
    // counted as given: the offset is stored beside it, not subtracted.
    return {LocalTime::kUnixEpochTicks + duration_cast<microseconds>(since_epoch).count() * 10,
            offset_minutes};
}

}  // namespace aw::test
