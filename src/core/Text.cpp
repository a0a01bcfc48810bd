#include "core/Text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "updates/base/ByteCountText.h"

namespace aw::Text {

namespace {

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
    return ByteCountText(bytes);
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
    return "about " + FixedPointText(std::string(digits, result.ptr), 1) + " h left";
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
