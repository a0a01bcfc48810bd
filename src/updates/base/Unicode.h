#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text helpers over UTF-8. Every function is pure and may run on any thread.
//
// "Valid" means well-formed UTF-8 in the strict sense: no overlong forms, no
// surrogate code points, nothing above U+10FFFF, no cut or stray sequences.
// Case-insensitive comparisons use the simple (one code point to one code
// point) upper-case mapping, the same on every machine. Text that is not valid
// UTF-8 is never case-mapped: it only ever equals its own exact bytes. The
// functions that map case throw what SimpleUpper throws.
namespace aw::Unicode {

// The code point whose encoding starts at byte `position` of `text`, moving
// `position` past it; U+FFFD, moving one byte, where no valid sequence starts
// there. `position` must be below text.size().
char32_t DecodeNext(std::string_view text, std::size_t& position) noexcept;

// True when `text` is valid UTF-8.
bool IsValid(std::string_view text) noexcept;

// The code points of `text`, or none when it is not valid UTF-8.
std::optional<std::u32string> Decode(std::string_view text);

// UTF-16 `text` as UTF-8. An unpaired surrogate comes out as the three-byte
// form of its own number, which is not valid UTF-8: text that was not valid
// UTF-16 stays invalid, rather than turning into other, valid text (a name
// of another file) as a replacement character would.
std::string FromUtf16(std::u16string_view text);

// The length of `text` in UTF-16 code units (a code point above U+FFFF counts
// as two), or none when it is not valid UTF-8.
std::optional<std::size_t> Utf16Length(std::string_view text) noexcept;

// The simple upper-case mapping of one code point (itself when it has none).
// Throws FileNotFoundError on first use when the system lacks the C.UTF-8
// character tables.
char32_t SimpleUpper(char32_t code_point);

// True for the code points that Unicode calls white space (its White_Space
// property): the ASCII ones, U+0085, the no-break and ideographic spaces, the
// line and paragraph separators, and the like.
bool IsWhiteSpace(char32_t code_point) noexcept;

// `character` with the ASCII letters A to Z lower-cased; every other byte as
// it is. For names that fold only in ASCII (HTTP headers, URL hosts, keys).
constexpr char LowerAscii(char character) noexcept {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

// True when `left` and `right` are equal once their ASCII letters are
// lower-cased: the dotless i or the long s never match an ASCII letter.
constexpr bool EqualsIgnoreAsciiCase(std::string_view left, std::string_view right) noexcept {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (LowerAscii(left[i]) != LowerAscii(right[i])) {
            return false;
        }
    }
    return true;
}

// Ordinal equality ignoring case: both texts have the same number of code
// points and each pair maps to the same upper case. When either text is not
// valid UTF-8, the texts are equal only when their bytes are.
bool EqualsIgnoreCase(std::string_view left, std::string_view right);

// True when `text` begins with `prefix`, compared as EqualsIgnoreCase does.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// A key for hash maps and sets of texts compared ignoring case: two texts have
// equal keys exactly when EqualsIgnoreCase holds for them. The key of valid
// text is its upper-case form; text that is not valid UTF-8 is its own key
// (and, being invalid, never equals the key of valid text).
std::string CaseKey(std::string_view text);

// Appends CaseKey(text) to `out`: for many keys kept in one buffer.
void AppendCaseKey(std::string& out, std::string_view text);

// `text` for showing in a message: every byte that is not part of a valid
// sequence becomes U+FFFD, so the result is always valid UTF-8. Valid text
// comes back unchanged.
std::string Printable(std::string_view text);

}  // namespace aw::Unicode
