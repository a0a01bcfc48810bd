/*
 * Decodes, checks, compares and converts UTF-8, one code point at a time. Nearly everything rests
 * on one strict decoder, which reports a bad sequence with a marker value; callers either give up
 * on the marker or turn it into U+FFFD. Comparisons and case keys first try a cheap path over
 * plain bytes, then check that the whole text is valid, and only then map case, so the marker
 * never reaches SimpleUpper. One encoder writes the output of the case keys, the UTF-16 conversion
 * and the printable form.
 */
#include "updates/base/Unicode.h"

#include <cstdint>
#include <cstring>

namespace aw::Unicode {

namespace {

// Lies above U+10FFFF, so no decoded text can produce it. U+FFFD could not serve as the marker,
// because a valid text may contain that character itself.
constexpr char32_t kInvalid = 0xFFFFFFFF;
constexpr char32_t kReplacement = 0xFFFD;

// The code point whose sequence starts at `position`, and moves `position`
// past it. Where no valid sequence starts, returns kInvalid and moves one byte,
// so that a caller can resume at the next byte. The ranges of the second byte
// after E0, ED, F0 and F4 are what rule out overlong forms, surrogates and
// code points above U+10FFFF.
char32_t Next(std::string_view text, std::size_t& position) noexcept {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests below.
    const auto byte_at = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte_at(position);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    std::size_t trail = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms, so they match no branch, like stray trail bytes
    // and F5 to FF; `trail` then stays 0 and marks the lead as invalid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        value = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        value = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    }
    // The bytes left include the lead, so they must outnumber the trail bytes: a three-byte
    // sequence with only two bytes left gives 2 <= 2 and is rejected before anything past the end
    // is read.
    if (trail == 0 || text.size() - position <= trail) {
        ++position;
        return kInvalid;
    }
    for (std::size_t index = 1; index <= trail; ++index) {
        const unsigned char next = byte_at(position + index);
        if (next < low || next > high) {
            ++position;
            return kInvalid;
        }
        // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
        low = 0x80;
        high = 0xBF;
        // Each trail byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC,
        // the euro sign.
        value = (value << 6) | (next & 0x3Fu);
    }
    position += trail + 1;
    return value;
}

}  // namespace

char32_t DecodeNext(std::string_view text, std::size_t& position) noexcept {
    const char32_t code_point = Next(text, position);
    return code_point == kInvalid ? kReplacement : code_point;
}

namespace {

// Picks the shortest form that holds the number and does not refuse surrogates: FromUtf16 relies
// on this to write an unpaired one as three bytes.
void Append(std::string& out, char32_t code_point) {
    const auto put = [&](char32_t bits) { out += static_cast<char>(bits); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
}

// How many bytes of `text` match all of `prefix` ignoring case, or none when
// they do not match. Both must be valid UTF-8. The byte counts of the two may
// differ: a letter and its other case need not have the same encoded length.
std::optional<std::size_t> MatchedLength(std::string_view text, std::string_view prefix) {
    std::size_t in_text = 0;
    std::size_t in_prefix = 0;
    while (in_prefix < prefix.size()) {
        if (in_text == text.size()) {
            return std::nullopt;
        }
        const char32_t wanted = Next(prefix, in_prefix);
        const char32_t found = Next(text, in_text);
        // Equal code points skip the case mapping; two different ones match when their upper cases
        // agree, as "a" and "A" do.
        if (wanted != found && SimpleUpper(wanted) != SimpleUpper(found)) {
            return std::nullopt;
        }
    }
    // This offset counts bytes of `text`, not of `prefix`, so a caller can tell whether all of
    // `text` was used up.
    return in_text;
}

}  // namespace

namespace {

// Text of the update files is mostly ASCII, which eight bytes at a time settle.
bool IsAscii(std::string_view text) noexcept {
    // Collects the bits of all bytes by OR; a single byte from 0x80 up leaves its top bit set,
    // which the mask at the end finds. Byte order does not matter, since the mask is the same for
    // every byte.
    std::uint64_t high_bits = 0;
    std::size_t ascii_end = 0;
    for (; text.size() - ascii_end >= sizeof high_bits; ascii_end += sizeof high_bits) {
        std::uint64_t block;
        // Copying avoids an unaligned read, as a view may start at any address.
        std::memcpy(&block, text.data() + ascii_end, sizeof block);
        high_bits |= block;
    }
    for (std::size_t position = ascii_end; position < text.size(); ++position) {
        high_bits |= static_cast<unsigned char>(text[position]);
    }
    return (high_bits & 0x8080808080808080u) == 0;
}

}  // namespace

bool IsValid(std::string_view text) noexcept {
    if (IsAscii(text)) {
        return true;
    }
    for (std::size_t position = 0; position < text.size();) {
        if (Next(text, position) == kInvalid) {
            return false;
        }
    }
    return true;
}

std::optional<std::u32string> Decode(std::string_view text) {
    std::u32string code_points;
    // Every code point takes at least one byte, so the byte count is an upper bound and the string
    // never regrows.
    code_points.reserve(text.size());
    for (std::size_t position = 0; position < text.size();) {
        const char32_t code_point = Next(text, position);
        if (code_point == kInvalid) {
            return std::nullopt;
        }
        code_points += code_point;
    }
    return code_points;
}

std::optional<std::size_t> Utf16Length(std::string_view text) noexcept {
    std::size_t length = 0;
    for (std::size_t position = 0; position < text.size();) {
        const char32_t code_point = Next(text, position);
        if (code_point == kInvalid) {
            return std::nullopt;
        }
        // Code points above U+FFFF need a surrogate pair: U+1F600 counts as 2.
        length += code_point > 0xFFFF ? 2 : 1;
    }
    return length;
}

bool IsWhiteSpace(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool EqualsIgnoreCase(std::string_view left, std::string_view right) {
    if (left == right) {
        return true;
    }
    if (!IsValid(left) || !IsValid(right)) {
        return false;
    }
    const auto matched = MatchedLength(left, right);
    // A match of all of `right` is only a prefix match; the texts are equal when it also consumed
    // all of `left`.
    return matched && *matched == left.size();
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // Identical bytes settle the matter before any validation, and are the only way for invalid
    // text to match.
    if (text.starts_with(prefix)) {
        return true;
    }
    if (!IsValid(text) || !IsValid(prefix)) {
        return false;
    }
    return MatchedLength(text, prefix).has_value();
}

std::string CaseKey(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    AppendCaseKey(key, text);
    return key;
}

void AppendCaseKey(std::string& out, std::string_view text) {
    if (IsAscii(text)) {
        // The common case, a byte at a time.
        for (char character : text) {
            out += character >= 'a' && character <= 'z' ? static_cast<char>(character - 0x20)
                                                        : character;
        }
        return;
    }
    // Checked before anything is appended, so `out` never receives a half-mapped key.
    if (!IsValid(text)) {
        out += text;
        return;
    }
    for (std::size_t position = 0; position < text.size();) {
        Append(out, SimpleUpper(Next(text, position)));
    }
}

std::string FromUtf16(std::u16string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code_point = text[i];
        // A high surrogate counts as paired only when a low one follows directly; the bounds test
        // must come before the look at the next unit.
        const bool paired = code_point >= 0xD800 && code_point <= 0xDBFF && i + 1 < text.size() &&
                            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (paired) {
            // The high half gives the upper ten bits and the low half the lower ten: D83D DE00
            // becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment consumes the low half, so
            // the loop does not visit it again.
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        Append(utf8, code_point);
    }
    return utf8;
}

std::string Printable(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    for (std::size_t position = 0; position < text.size();) {
        Append(printable, DecodeNext(text, position));
    }
    return printable;
}

}  // namespace aw::Unicode
