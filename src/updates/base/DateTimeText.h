#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "updates/base/DateTimeOffset.h"

// The text form of date-times in the update files. Culture-independent: ASCII
// digits and the Gregorian calendar, whatever the machine's settings.
namespace aw::DateTimeText {

// Reads an ISO 8601 extended date and time: yyyy-MM-ddTHH:mm:ss, optionally a
// point and 1 to 7 digits of fraction, then "Z", "+hh:mm" or "-hh:mm". A time
// without an offset is the local time zone's clock time, with that zone's
// offset at that instant. Returns none for anything else, an impossible date
// or time, an offset beyond 14 hours, or an instant outside the years 1 to 9999
// in UTC.
std::optional<DateTimeOffset> Parse(std::string_view text);

// yyyy-MM-ddTHH:mm:ss, then a point and the fraction of the second with its
// trailing zeros dropped (nothing when it is zero), then the offset as a sign,
// hh:mm ("+00:00" for UTC). A value outside DateTimeOffset's range is clamped
// into it, so the text always reads back.
std::string Format(const DateTimeOffset& value);

}  // namespace aw::DateTimeText
