/*
 * Turns a DateTimeOffset into fixed-width text by integer arithmetic on its ticks and the calendar
 * of std::chrono. The ticks already hold the clock time of the offset, so the offset is only
 * printed, never added.
 */
#include "core/LocalTime.h"

#include <chrono>
#include <cstdlib>

#include "updates/base/Decimal.h"

namespace aw::LocalTime {

namespace {

constexpr std::int64_t kTicksPerMillisecond = 10000;
constexpr std::int64_t kTicksPerDay = 864000000000;
// Days from 0001-01-01 to 1970-01-01, the epoch of std::chrono::sys_days.
constexpr std::int64_t kDaysToUnixEpoch = kUnixEpochTicks / kTicksPerDay;

}  // namespace

std::string Format(const DateTimeOffset& time) {
    using namespace std::chrono;
    const std::int64_t day = time.Ticks / kTicksPerDay;
    // The remainder is taken first, so this counts from midnight: 10:30:00.250 gives 37800250,
    // from which the lines below get 10, 630 % 60 = 30, 0 and 250.
    const std::int64_t milliseconds = time.Ticks % kTicksPerDay / kTicksPerMillisecond;
    const year_month_day date{sys_days{days{day - kDaysToUnixEpoch}}};

    std::string out;
    out.reserve(29);
    out += PaddedDecimal(static_cast<int>(date.year()), 4);
    out += '-';
    out += PaddedDecimal(static_cast<unsigned>(date.month()), 2);
    out += '-';
    out += PaddedDecimal(static_cast<unsigned>(date.day()), 2);
    out += ' ';
    out += PaddedDecimal(milliseconds / 3600000, 2);
    out += ':';
    out += PaddedDecimal(milliseconds / 60000 % 60, 2);
    out += ':';
    out += PaddedDecimal(milliseconds / 1000 % 60, 2);
    out += '.';
    out += PaddedDecimal(milliseconds % 1000, 3);
    // The sign is written apart because -30 minutes divides to 0 hours, which would lose it.
    out += time.OffsetMinutes < 0 ? " -" : " +";
    const int offset = std::abs(time.OffsetMinutes);
    out += PaddedDecimal(offset / 60, 2);
    out += ':';
    out += PaddedDecimal(offset % 60, 2);
    return out;
}

}  // namespace aw::LocalTime
