#pragma once

#include <cstdint>
#include <string>

#include "updates/base/DateTimeOffset.h"

namespace aw::LocalTime {

// DateTimeOffset ticks (100 ns since 0001-01-01) at 1970-01-01T00:00:00.
inline constexpr std::int64_t kUnixEpochTicks = 621355968000000000;

// The current time in the system's time zone, with that zone's offset from UTC
// at this moment. Never throws.
DateTimeOffset Now() noexcept;

// `time` as "yyyy-MM-dd HH:mm:ss.fff zzz" ("2024-05-17 10:30:00.250 +02:00"):
// the clock time of its own offset, milliseconds truncated, ASCII digits
// whatever the locale.
std::string Format(const DateTimeOffset& time);

}  // namespace aw::LocalTime
