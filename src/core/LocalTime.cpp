#include "core/LocalTime.h"

#include <chrono>
#include <cstdlib>

namespace aw::LocalTime {

namespace {

constexpr std::int64_t kTicksPerMillisecond = 10000;
constexpr std::int64_t kTicksPerDay = 864000000000;
// Days from 0001-01-01 to 1970-01-01, the epoch of std::chrono::sys_days.
constexpr std::int64_t kDaysToUnixEpoch = kUnixEpochTicks / kTicksPerDay;

// Appends `value` with at least `width` digits, zeros in front.
void AppendDigits(std::string& out, std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) {
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

}  // namespace

std::string Format(const DateTimeOffset& time) {
    using namespace std::chrono;
    const std::int64_t day = time.Ticks / kTicksPerDay;
    const std::int64_t milliseconds = time.Ticks % kTicksPerDay / kTicksPerMillisecond;
    const year_month_day date{sys_days{days{day - kDaysToUnixEpoch}}};

    std::string out;
    out.reserve(29);
    AppendDigits(out, static_cast<int>(date.year()), 4);
    out += '-';
    AppendDigits(out, static_cast<unsigned>(date.month()), 2);
    out += '-';
    AppendDigits(out, static_cast<unsigned>(date.day()), 2);
    out += ' ';
    AppendDigits(out, milliseconds / 3600000, 2);
    out += ':';
    AppendDigits(out, milliseconds / 60000 % 60, 2);
    out += ':';
    AppendDigits(out, milliseconds / 1000 % 60, 2);
    out += '.';
    AppendDigits(out, milliseconds % 1000, 3);
    out += time.OffsetMinutes < 0 ? " -" : " +";
    const int offset = std::abs(time.OffsetMinutes);
    AppendDigits(out, offset / 60, 2);
    out += ':';
    AppendDigits(out, offset % 60, 2);
    return out;
}

}  // namespace aw::LocalTime
