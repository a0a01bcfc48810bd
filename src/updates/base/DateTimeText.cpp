/*
 * Converts between text and ticks in integer arithmetic, and asks the C library's mktime only for
 * the local zone's offset. Parse walks a Cursor from left to right, and each helper takes its
 * field off the front, so the order of the calls is the grammar. Failed fields travel as -1, or as
 * none for an offset, until Parse turns them into none. Format goes the other way, from a clamped
 * value.
 */
#include "updates/base/DateTimeText.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "updates/base/Decimal.h"

namespace aw::DateTimeText {

namespace {

namespace chrono = std::chrono;

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr std::int64_t kTicksPerDay = 1440 * kTicksPerMinute;
// 9999-12-31T23:59:59.9999999
constexpr std::int64_t kMaxTicks = 3'652'059 * kTicksPerDay - 1;
constexpr std::int32_t kMaxOffsetMinutes = 14 * 60;
constexpr chrono::sys_days kFirstDay = chrono::year{1} / chrono::January / 1;

// Reads fixed-width fields from the front of a text.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Exactly `width` ASCII digits as a number, or -1.
    int Digits(std::size_t width) {
        if (text_.size() < width) {
            return -1;
        }
        int value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            if (text_[i] < '0' || text_[i] > '9') {
                return -1;
            }
            value = value * 10 + (text_[i] - '0');
        }
        // Only a successful read moves the cursor; after a failure the same characters are still
        // there for the next helper.
        text_.remove_prefix(width);
        return value;
    }

    bool Take(char c) {
        if (text_.empty() || text_.front() != c) {
            return false;
        }
        text_.remove_prefix(1);
        return true;
    }

    bool AtEnd() const { return text_.empty(); }

private:
    std::string_view text_;
};

// The fraction after a point: 1 to 7 digits, as ticks; -1 when malformed.
std::int64_t FractionTicks(Cursor& cursor) {
    std::int64_t ticks = 0;
    int digits = 0;
    // The character that ends the digits stays in the cursor, so the offset can follow.
    for (int digit = cursor.Digits(1); digit >= 0; digit = cursor.Digits(1)) {
        if (++digits > 7) {
            return -1;
        }
        ticks = ticks * 10 + digit;
    }
    // Scales short fractions up to seven digits: "25" gives 25, then five more factors of ten make
    // 2500000 ticks, a quarter of a second.
    for (int i = digits; i < 7; ++i) {
        ticks *= 10;
    }
    return digits == 0 ? -1 : ticks;
}

// "Z", "+hh:mm" or "-hh:mm" in minutes; none when malformed or beyond 14 hours.
std::optional<std::int32_t> OffsetMinutes(Cursor& cursor) {
    if (cursor.Take('Z')) {
        return 0;
    }
    const bool negative = cursor.Take('-');
    if (!negative && !cursor.Take('+')) {
        return std::nullopt;
    }
    const int hours = cursor.Digits(2);
    const int minutes = cursor.Take(':') ? cursor.Digits(2) : -1;
    // The minutes count toward the limit too: "14:00" is 840 and passes, "14:01" is 841 and fails.
    if (hours < 0 || minutes < 0 || minutes > 59 || hours * 60 + minutes > kMaxOffsetMinutes) {
        return std::nullopt;
    }
    return negative ? -(hours * 60 + minutes) : hours * 60 + minutes;
}

// The local time zone's offset, at that instant, for a clock time in the zone.
std::int32_t LocalOffsetMinutes(const chrono::year_month_day& date, int hour, int minute,
                                int second) {
    std::tm fields{};
    fields.tm_year = static_cast<int>(date.year()) - 1900;
    fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;  // let the zone's rules decide whether summer time applies
    const std::int64_t instant = std::mktime(&fields);
    // The same fields counted as if they were UTC. In a zone two hours ahead, 10:30 is the instant
    // 08:30, so the difference below is 7200 seconds, or 120 minutes.
    const std::int64_t clock =
        chrono::sys_days(date).time_since_epoch().count() * std::int64_t{86400} + hour * 3600 +
        minute * 60 + second;
    // Old zone rules may have offsets in seconds; the value holds whole minutes.
    const std::int64_t offset_seconds = clock - instant;
    // Rounds to the nearest minute on both sides of zero, since division truncates: 1172 gives
    // 1202 / 60 = 20, and -1172 gives -20.
    const std::int64_t minutes = (offset_seconds + (offset_seconds >= 0 ? 30 : -30)) / 60;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(minutes, -kMaxOffsetMinutes, kMaxOffsetMinutes));
}

}  // namespace

std::optional<DateTimeOffset> Parse(std::string_view text) {
    Cursor cursor(text);
    const int year = cursor.Digits(4);
    const int month = cursor.Take('-') ? cursor.Digits(2) : -1;
    const int day = cursor.Take('-') ? cursor.Digits(2) : -1;
    const int hour = cursor.Take('T') ? cursor.Digits(2) : -1;
    const int minute = cursor.Take(':') ? cursor.Digits(2) : -1;
    const int second = cursor.Take(':') ? cursor.Digits(2) : -1;
    const chrono::year_month_day date{chrono::year{year},
                                      chrono::month{static_cast<unsigned>(month)},
                                      chrono::day{static_cast<unsigned>(day)}};
    // ok() knows month lengths and leap years, so 2023-02-29 fails here, but it accepts year 0,
    // hence the separate test. The date may be converted to days only after this check.
    if (year < 1 || month < 0 || day < 0 || !date.ok() || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    const std::int64_t fraction = cursor.Take('.') ? FractionTicks(cursor) : 0;
    if (fraction < 0) {
        return std::nullopt;
    }
    const std::int64_t days = (chrono::sys_days(date) - kFirstDay).count();
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    const std::int64_t ticks = seconds * kTicksPerSecond + fraction;
    std::optional<std::int32_t> offset;
    if (cursor.AtEnd()) {
        offset = LocalOffsetMinutes(date, hour, minute, second);
    } else {
        offset = OffsetMinutes(cursor);
    }
    if (!offset || !cursor.AtEnd()) {
        return std::nullopt;
    }
    // East of UTC the clock is ahead, so the offset is subtracted. Midnight on 0001-01-01 at
    // +01:00 falls an hour before the first instant and is rejected.
    const std::int64_t utc_ticks = ticks - *offset * kTicksPerMinute;
    if (utc_ticks < 0 || utc_ticks > kMaxTicks) {
        return std::nullopt;
    }
    return DateTimeOffset{ticks, *offset};
}

std::string Format(const DateTimeOffset& value) {
    const std::int64_t ticks = std::clamp<std::int64_t>(value.Ticks, 0, kMaxTicks);
    const std::int32_t offset =
        std::clamp(value.OffsetMinutes, -kMaxOffsetMinutes, kMaxOffsetMinutes);
    // The clamp above keeps ticks non-negative, so the quotient is the whole days and the
    // remainder the time of day.
    const chrono::year_month_day date{kFirstDay + chrono::days{ticks / kTicksPerDay}};
    const std::int64_t time_of_day = ticks % kTicksPerDay;
    const std::int64_t seconds = time_of_day / kTicksPerSecond;
    std::int64_t fraction = time_of_day % kTicksPerSecond;
    std::string text;
    text.reserve(33);
    text += PaddedDecimal(static_cast<int>(date.year()), 4);
    text += '-';
    text += PaddedDecimal(static_cast<unsigned>(date.month()), 2);
    text += '-';
    text += PaddedDecimal(static_cast<unsigned>(date.day()), 2);
    text += 'T';
    text += PaddedDecimal(seconds / 3600, 2);
    text += ':';
    text += PaddedDecimal(seconds / 60 % 60, 2);
    text += ':';
    text += PaddedDecimal(seconds % 60, 2);
    if (fraction != 0) {
        // Each dropped zero narrows the field, which keeps the leading ones: 500000 ticks become 5
        // with width 2, printed ".05". The loop ends only because fraction is not zero.
        std::size_t width = 7;
        for (; fraction % 10 == 0; fraction /= 10) {
            --width;
        }
        text += '.';
        text += PaddedDecimal(fraction, width);
    }
    // The sign is written apart from the digits because -30 / 60 is 0 and would lose it.
    text += offset < 0 ? '-' : '+';
    text += PaddedDecimal(std::abs(offset) / 60, 2);
    text += ':';
    text += PaddedDecimal(std::abs(offset) % 60, 2);
    return text;
}

}  // namespace aw::DateTimeText
