/*
 * Splits each byte into two table lookups, high four bits first, so 0xAF becomes "af" and 0x05
 * keeps its leading zero as "05".
 */
#include "updates/base/Hex.h"

namespace aw {

std::string LowerHex(std::span<const std::byte> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::byte value : bytes) {
        const auto bits = std::to_integer<unsigned>(value);
        text += kDigits[bits >> 4];
        text += kDigits[bits & 0xF];
    }
    return text;
}

}  // namespace aw
