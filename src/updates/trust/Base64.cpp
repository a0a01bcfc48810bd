/*
 * Converts between bytes and padded Base64 text, three bytes to four symbols, by way of a 24-bit
 * number that holds the first byte at its top. Decode works out the padding from the end of the
 * text, has GroupValues turn each group into 6-bit values, and gives no bytes at all once a group
 * is refused. Encode packs the other way. Both rest on kAlphabet, from which the reverse table is
 * built at compile time.
 */
#include "updates/trust/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace aw::Base64 {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Cannot clash with a symbol's value, which is at most 63.
constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeValues() {
    std::array<std::uint8_t, 256> values{};
    values.fill(kNotInAlphabet);
    for (std::size_t index = 0; index < kAlphabet.size(); ++index) {
        values[static_cast<unsigned char>(kAlphabet[index])] = static_cast<std::uint8_t>(index);
    }
    return values;
}

// With 256 entries, any byte taken as unsigned is a valid index.
constexpr std::array<std::uint8_t, 256> kValues = MakeValues();

// The 6-bit values of one group of four symbols, of which the last `padding`
// are '='. False for any other character, or '=' elsewhere.
bool GroupValues(std::string_view group, std::size_t padding, std::array<std::uint8_t, 4>& out) {
    for (std::size_t index = 0; index < 4; ++index) {
        if (index >= 4 - padding) {
            if (group[index] != '=') {
                return false;
            }
            out[index] = 0;
            continue;
        }
        out[index] = kValues[static_cast<unsigned char>(group[index])];
        // '=' is not in the alphabet either, so a misplaced one is refused here.
        if (out[index] == kNotInAlphabet) {
            return false;
        }
    }
    return true;
}

std::size_t PaddingOf(std::string_view text) {
    if (text.ends_with("==")) {
        return 2;
    }
    return text.ends_with('=') ? 1 : 0;
}

}  // namespace

std::optional<Bytes> Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    const std::size_t padding = PaddingOf(text);
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    // Empty text skips the loop and gives empty bytes, not none.
    for (std::size_t start = 0; start < text.size(); start += 4) {
        const bool last = start + 4 == text.size();
        std::array<std::uint8_t, 4> values{};
        // Padding is allowed in the last group only, so "TQ==TQ==" fails at its first group.
        if (!GroupValues(text.substr(start, 4), last ? padding : 0, values)) {
            return std::nullopt;
        }
        const std::uint32_t bits = std::uint32_t{values[0]} << 18 | std::uint32_t{values[1]} << 12 |
                                   std::uint32_t{values[2]} << 6 | values[3];
        const std::size_t count = last ? 3 - padding : 3;
        // A symbol's bits beyond the last byte must be zero, or several texts
        // would decode to the same bytes.
        if ((bits & ((1u << (8 * (3 - count))) - 1)) != 0) {
            // "TQ==" packs to 0x4D0000, whose low 16 bits are zero, and gives the byte 0x4D.
            // "TR==" packs to 0x4D1000 and ends here.
            return std::nullopt;
        }
        for (std::size_t index = 0; index < count; ++index) {
            // The cast keeps the low eight bits, so shifts of 16, 8 and 0 pick the bytes in order.
            bytes.push_back(static_cast<std::byte>(bits >> (16 - 8 * index)));
        }
    }
    return bytes;
}

std::string Encode(std::span<const std::byte> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t start = 0; start < bytes.size(); start += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - start);
        std::uint32_t bits = 0;
        for (std::size_t index = 0; index < count; ++index) {
            bits |= std::to_integer<std::uint32_t>(bytes[start + index]) << (16 - 8 * index);
        }
        for (std::size_t index = 0; index < 4; ++index) {
            // One more symbol than there are bytes carries data: the single byte 0x4D gives 'T',
            // 'Q' and then two '='.
            text += index <= count ? kAlphabet[(bits >> (18 - 6 * index)) & 0x3F] : '=';
        }
    }
    return text;
}

}  // namespace aw::Base64
