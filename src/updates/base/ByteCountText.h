#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace aw {

// A byte count for people, in decimal units: "999 B" below 1,000 (negative
// counts too), then one decimal and " KB" or " MB" ("1.5 KB", "1000.0 KB" for
// 999,999), and from 1,000,000,000 on two decimals and " GB". The decimals
// are those nearest to the exact quotient, halves away from zero (1,050 is
// "1.1 KB"). The same on every machine whatever its locale. Throws nothing
// but std::bad_alloc.
std::string ByteCountText(std::int64_t bytes);

// The decimal `digits` of a whole number of tenths or hundredths, with a
// point put `decimals` digits from the right ("5", 1 -> "0.5").
std::string FixedPointText(std::string digits, std::size_t decimals);

}  // namespace aw
