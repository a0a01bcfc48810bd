#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Well-formed UTF-8 in the strict sense: no overlong forms, no surrogate code
// points (U+D800 to U+DFFF), nothing above U+10FFFF, no cut or stray bytes.
namespace aw::Utf8 {

struct CodePoint {
    char32_t Value = 0;
    std::size_t Length = 0;  // bytes; 0 when the bytes are not well-formed
};

// The code point whose encoding starts at text[pos] (pos < text.size()).
CodePoint DecodeAt(std::string_view text, std::size_t pos) noexcept;

// True when all of `text` is well-formed UTF-8, checked byte by byte.
bool IsValidSequences(std::string_view text) noexcept;

// True when all of `text` is well-formed UTF-8. Text of the update files is
// mostly ASCII, which a pass over eight bytes at a time settles inline.
inline bool IsValid(std::string_view text) noexcept {
    std::uint64_t high_bits = 0;
    std::size_t pos = 0;
    for (; text.size() - pos >= sizeof high_bits; pos += sizeof high_bits) {
        std::uint64_t block;
        std::memcpy(&block, text.data() + pos, sizeof block);
        high_bits |= block;
    }
    for (; pos < text.size(); ++pos) {
        high_bits |= static_cast<unsigned char>(text[pos]);
    }
    return (high_bits & 0x8080808080808080u) == 0 || IsValidSequences(text);
}

}  // namespace aw::Utf8
