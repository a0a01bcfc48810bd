#pragma once

#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>

namespace aw {

// The decimal text of `value` ('-' first when negative), the same on every
// machine whatever its locale. Throws nothing but std::bad_alloc.
inline std::string Decimal(std::int64_t value) {
    char digits[24];
    char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    return std::string(std::begin(digits), end);
}

// The decimal text of a non-negative `value` with leading zeros up to `width`
// digits ("07" for 7 and 2).
inline std::string PaddedDecimal(std::int64_t value, std::size_t width) {
    std::string digits = Decimal(value);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

}  // namespace aw
