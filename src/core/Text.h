#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Display texts built from numbers and the plain form of the release notes.
// Culture-independent: ASCII digits, a full stop as decimal point and a comma
// between thousands, whatever the user's regional settings. None of them throw
// anything but std::bad_alloc.
namespace aw::Text {

// A byte count in decimal units: "999 B" below 1,000 (negative counts too),
// then one decimal and " KB" or " MB" ("1.5 KB", "1000.0 KB" for 999,999), and
// from 1,000,000,000 on two decimals and " GB". The decimals are those nearest
// to the exact quotient, halves away from zero (1,050 is "1.1 KB").
std::string Bytes(std::int64_t bytes);

// The time left, for a positive finite number of seconds: "almost done" below
// 1, "12 s left" (seconds rounded up) below 60, "about 3 min left" (minutes
// rounded up) below 3,600, else "about 1.5 h left" (nearest tenth of an hour,
// halves away from zero).
std::string Left(double seconds);

// "1 file", else the count and " files" ("0 files").
std::string Files(std::int32_t count);

// "1,200 of 3,456 files": both counts with thousands separators, and "file"
// when `total` is 1.
std::string FilesOf(std::int32_t done, std::int32_t total);

// "1 client is", else the count and " clients are".
std::string Clients(std::int32_t count);

// The release notes' small markdown (headings, "- " and "* " bullets, ** and
// ` marks) as plain text for the notes panel: heading marks, bold marks and
// back-quotes dropped, bullets as "• ", leading blank lines dropped and runs of
// blank lines shrunk to one, trimmed at both ends. A result above 4,000 UTF-16
// code units is cut to its first 4,000 (3,999 when a character needing two
// units would be split) followed by "…". Everything else passes unchanged.
std::string Notes(std::string_view markdown);

// `text` without the white space (Unicode's White_Space) at both ends.
std::string Trim(std::string_view text);

// `text` without the white space at its end.
std::string TrimEnd(std::string_view text);

// `text` when it has at most `max_units` UTF-16 code units; otherwise its
// first `max_units` (one fewer when a character needing two units would be
// split) followed by "…".
std::string Shorten(std::string_view text, std::size_t max_units);

}  // namespace aw::Text
