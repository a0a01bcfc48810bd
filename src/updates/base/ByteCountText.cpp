#include "updates/base/ByteCountText.h"

#include <string_view>

namespace aw {

namespace {

// n / divisor rounded to the nearest whole number, halves up; n >= 0. Integer
// arithmetic keeps the exact quotient: in binary floating point 2,345,000,000
// / 10^9 falls just below 2.345 and would round down.
std::int64_t RoundedQuotient(std::int64_t n, std::int64_t divisor) {
    const std::int64_t quotient = n / divisor;
    return n % divisor >= divisor - n % divisor ? quotient + 1 : quotient;
}

std::string Scaled(std::int64_t bytes, std::int64_t unit, std::size_t decimals,
                   std::string_view suffix) {
    std::int64_t scale = unit;
    for (std::size_t i = 0; i < decimals; ++i) {
        scale /= 10;
    }
    return FixedPointText(std::to_string(RoundedQuotient(bytes, scale)), decimals) +
           std::string(suffix);
}

}  // namespace

std::string FixedPointText(std::string digits, std::size_t decimals) {
    if (digits.size() <= decimals) {
        digits.insert(0, decimals + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - decimals, 1, '.');
    return digits;
}

std::string ByteCountText(std::int64_t bytes) {
    if (bytes < 1000) {
        return std::to_string(bytes) + " B";
    }
    if (bytes < 1000000) {
        return Scaled(bytes, 1000, 1, " KB");
    }
    if (bytes < 1000000000) {
        return Scaled(bytes, 1000000, 1, " MB");
    }
    return Scaled(bytes, 1000000000, 2, " GB");
}

}  // namespace aw
