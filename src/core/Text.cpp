#include "core/Text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace aw::Text {

namespace {

// The decimal digits of a whole number of tenths or hundredths, with a point
// put `decimals` digits from the right ("5", 1 -> "0.5").
std::string FixedPoint(std::string digits, std::size_t decimals) {
    if (digits.size() <= decimals) {
        digits.insert(0, decimals + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - decimals, 1, '.');
    return digits;
}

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
    return FixedPoint(std::to_string(RoundedQuotient(bytes, scale)), decimals) +
           std::string(suffix);
}

// `n` with a comma between groups of three digits.
std::string Grouped(std::int32_t n) {
    const std::string digits = std::to_string(std::abs(static_cast<std::int64_t>(n)));
    std::string out = n < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string Bytes(std::int64_t bytes) {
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

std::string Left(double seconds) {
    if (seconds < 1) {
        return "almost done";
    }
    if (seconds < 60) {
        return std::to_string(static_cast<int>(std::ceil(seconds))) + " s left";
    }
    if (seconds < 3600) {
        return "about " + std::to_string(static_cast<int>(std::ceil(seconds / 60))) + " min left";
    }
    // One division by 360 gives the tenths of an hour correctly rounded, so a
    // time exactly halfway between two tenths (4,500 s) stays exactly halfway
    // and std::round takes it away from zero.
    const double tenths = std::round(seconds / 360);
    char digits[320];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, tenths, std::chars_format::fixed, 0);
    return "about " + FixedPoint(std::string(digits, result.ptr), 1) + " h left";
}

std::string Files(std::int32_t count) {
    return count == 1 ? "1 file" : std::to_string(count) + " files";
}

std::string FilesOf(std::int32_t done, std::int32_t total) {
    return Grouped(done) + " of " + Grouped(total) + (total == 1 ? " file" : " files");
}

std::string Clients(std::int32_t count) {
    return count == 1 ? "1 client is" : std::to_string(count) + " clients are";
}

}  // namespace aw::Text
