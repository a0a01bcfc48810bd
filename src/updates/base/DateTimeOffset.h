#pragma once

#include <cstdint>

namespace aw {

// A date and time of day together with its offset from UTC, as the update
// files store them ("2024-05-17T10:30:00.25+02:00").
struct DateTimeOffset {
    // 100-nanosecond ticks since 0001-01-01T00:00:00 in the clock time of the
    // offset (not UTC).
    std::int64_t Ticks = 0;
    // Minutes east of UTC, -840 to 840.
    std::int32_t OffsetMinutes = 0;

    // The current time in UTC (offset +00:00).
    static DateTimeOffset UtcNow();

    bool operator==(const DateTimeOffset&) const = default;
};

}  // namespace aw
