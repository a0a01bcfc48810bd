/*
 * Decodes UTF-8 strictly, one code point at a time. IsValidSequences walks a text by the lengths
 * DecodeAt returns and gives up at the first zero length, which would otherwise keep it at the
 * same position forever.
 */
#include "updates/Utf8.h"

#include <array>

namespace aw::Utf8 {

CodePoint DecodeAt(std::string_view text, std::size_t pos) noexcept {
    static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return {};
    }
    if (text.size() - pos < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0u) != 0x80u) {
            return {};
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        value = (value << 6) | (next & 0x3Fu);
    }
    // The lead byte alone does not rule out overlong forms: E0 80 AF decodes to 0x2F, below the
    // 0x800 that three bytes must reach.
    if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return {};
    }
    return {value, length};
}

bool IsValidSequences(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = DecodeAt(text, pos).Length;
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

}  // namespace aw::Utf8
