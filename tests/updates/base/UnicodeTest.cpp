/*
 * Checks UTF-8 decoding, conversion from UTF-16, and comparison without regard to case. Only
 * strict UTF-8 counts as text: Decode refuses bytes that break it, comparisons take them as they
 * are, and Printable replaces them. Decode and IsValid must agree, and so must EqualsIgnoreCase
 * and CaseKey, so their tables run each row through both. Some literals are split after a hex
 * escape, where the next letter would otherwise be read as one of its digits.
 */
#include "updates/base/Unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace aw {
namespace {

struct DecodeCase {
    std::string_view text;
    std::optional<std::u32string> code_points;  // none: not valid UTF-8
};

TEST(UnicodeTest, DecodesOnlyStrictUtf8) {
    // Many rows sit at the edge of a form. E2 82 AC gives 0x2 << 12 | 0x02 << 6 | 0x2C = 0x20AC,
    // while E0 9F BF would give 0x7FF, which fits in two bytes and is therefore overlong. The row
    // with a NUL passes its length, since a plain literal would end there.
    const DecodeCase cases[] = {
        {"", U""},
        {"a/b", U"a/b"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xED\x9F\xBF", U"\uD7FF"},
        {"\xEE\x80\x80", U"\uE000"},
        {"\xEF\xBF\xBF", U"\uFFFF"},
        {"\xF0\x90\x90\x80", U"\U00010400"},
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"x\xC2\x85y", U"x\u0085y"},
        {"\xC0\x80", std::nullopt},          // overlong NUL
        {"\xC1\xBF", std::nullopt},          // overlong ASCII
        {"\xE0\x9F\xBF", std::nullopt},      // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", std::nullopt},  // overlong four-byte form
        {"\xED\xA0\x80", std::nullopt},      // surrogate U+D800
        {"\xED\xBF\xBF", std::nullopt},      // surrogate U+DFFF
        {"\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
        {"\xF5\x80\x80\x80", std::nullopt},  // no such lead byte
        {"\xFF", std::nullopt},
        {"a\x80", std::nullopt},  // stray continuation byte
        {"\xC3", std::nullopt},   // cut at the end
        {"\xE2\x82", std::nullopt},
        {"\xF0\x90\x90", std::nullopt},
        {"\xC3\x41", std::nullopt},           // continuation missing
        {"\xE2\x82\xACz\xE2", std::nullopt},  // valid start, cut tail
        {std::string_view("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const DecodeCase& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(test.text)));
        EXPECT_EQ(Unicode::Decode(test.text), test.code_points);
        EXPECT_EQ(Unicode::IsValid(test.text), test.code_points.has_value());
    }
}

struct Utf16Case {
    std::u16string_view utf16;
    std::string_view utf8;
    bool valid;
};

TEST(UnicodeTest, FromUtf16KeepsUnpairedSurrogatesInvalid) {
    // A pair joins into one code point of four bytes; a surrogate alone becomes its three-byte
    // form, D800 to ED A0 80, which IsValid refuses. In D800 D800 DC00 the first stands alone and
    // the other two make U+10000. Lone ones are written as hex escapes, because a universal
    // character name can't denote a surrogate.
    const Utf16Case cases[] = {
        {u"", "", true},
        {u"Jeux d'\u00E9t\u00E9", "Jeux d'\xC3\xA9t\xC3\xA9", true},
        {u"\u03A9mega \u6771\u4EAC", "\xCE\xA9mega \xE6\x9D\xB1\xE4\xBA\xAC", true},
        {u"\uD7FF\uE000\uFFFF", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true},
        {u"a\U0001F600z", "a\xF0\x9F\x98\x80z", true},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF", true},
        {u"a\xD800z", "a\xED\xA0\x80z", false},                // a high surrogate before no low one
        {u"\xDBFF", "\xED\xAF\xBF", false},                    // a high surrogate at the end
        {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80", false},  // low before high
        {u"\xD800\xD800\xDC00", "\xED\xA0\x80\xF0\x90\x80\x80", false},
    };
    for (const Utf16Case& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(test.utf8)));
        const std::string converted = Unicode::FromUtf16(test.utf16);
        EXPECT_EQ(converted, test.utf8);
        EXPECT_EQ(Unicode::IsValid(converted), test.valid);
    }
}

TEST(UnicodeTest, Utf16LengthCountsAstralCodePointsTwice) {
    EXPECT_EQ(Unicode::Utf16Length(""), 0u);
    EXPECT_EQ(Unicode::Utf16Length("abc"), 3u);
    EXPECT_EQ(Unicode::Utf16Length("\xC3\xA9\xE2\x82\xAC"), 2u);
    // One unit for the letter and two for U+10400, which lies above U+FFFF.
    EXPECT_EQ(Unicode::Utf16Length("a\xF0\x90\x90\x80"), 3u);
    EXPECT_EQ(Unicode::Utf16Length("a\xF0\x90\x90"), std::nullopt);
}

// In the StartsWithIgnoreCase test, equal means that left starts with right.
struct CaseCase {
    std::string_view left;
    std::string_view right;
    bool equal;
};

TEST(UnicodeTest, EqualsIgnoreCaseUsesSimpleUpperCaseOfCodePoints) {
    // Simple mapping turns one code point into one, but the byte count may change: long s, C5 BF,
    // becomes S. Different lengths in bytes therefore don't prove texts unequal. Invalid text must
    // match byte for byte, so A FF and a FF differ.
    const CaseCase cases[] = {
        {"", "", true},
        {"Data/A.txt", "data/a.txt", true},
        {"\xC3\x84.txt", "\xC3\xA4.txt", true},                          // Ä ä
        {"\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\x91\xCE\x92\xCE\x93", true},  // Greek
        {"\xD0\xBF\xD1\x80\xD0\xB8", "\xD0\x9F\xD0\xA0\xD0\x98", true},  // Cyrillic
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", true},                  // Deseret U+10428 U+10400
        {"\xC5\xBF", "s", true},  // long s: two bytes against one
        {"a\xC5\xBF",
         "A\xC5\xBF"
         "b",
         false},
        {"ab", "abc", false},
        {"abc", "ab", false},
        {"a", "b", false},
        {"\xC3\xA9", "e", false},
        {"\xFF", "\xFF", true},     // identical bytes
        {"A\xFF", "a\xFF", false},  // invalid text is not case-mapped
        {"\xC3\xA9\xFF", "\xC3\x89\xFF", false},
    };
    for (const CaseCase& test : cases) {
        SCOPED_TRACE(std::string(test.left) + " | " + std::string(test.right));
        EXPECT_EQ(Unicode::EqualsIgnoreCase(test.left, test.right), test.equal);
        EXPECT_EQ(Unicode::EqualsIgnoreCase(test.right, test.left), test.equal);
        // Equal keys must mean the same as equal texts, so that a key can stand in for the
        // comparison.
        EXPECT_EQ(Unicode::CaseKey(test.left) == Unicode::CaseKey(test.right), test.equal);
    }
}

TEST(UnicodeTest, StartsWithIgnoreCase) {
    // The prefix is matched by code points: long s takes two bytes but covers only the S of Sa.
    // The slash at the end keeps /tmp/rooted out of /tmp/root/.
    const CaseCase cases[] = {
        {"/tmp/Root/x", "/TMP/root/", true},
        {"\xC3\x89"
         "cole/a",
         "\xC3\xA9"
         "COLE/",
         true},
        {"\xC5\xBF"
         "a",
         "S", true},
        {"Sa", "\xC5\xBF", true},
        {"abc", "", true},
        {"/tmp/r", "/tmp/root", false},
        {"/tmp/rooted", "/tmp/root/", false},
        {"\xFF"
         "abc",
         "\xFF", true},
        {"\xFF"
         "ABC",
         "\xFF"
         "a",
         false},
    };
    for (const CaseCase& test : cases) {
        SCOPED_TRACE(std::string(test.left) + " | " + std::string(test.right));
        EXPECT_EQ(Unicode::StartsWithIgnoreCase(test.left, test.right), test.equal);
    }
}

TEST(UnicodeTest, CaseKeyOfInvalidTextNeverMeetsValidText) {
    EXPECT_EQ(Unicode::CaseKey("a\xC3\xA9\xF0\x90\x90\xA8"), "A\xC3\x89\xF0\x90\x90\x80");
    // Invalid text is its own key, so it stays invalid and can't equal the key of valid text.
    EXPECT_EQ(Unicode::CaseKey("a\xFF"), "a\xFF");
    EXPECT_FALSE(Unicode::IsValid(Unicode::CaseKey("a\xFF")));
}

TEST(UnicodeTest, IsWhiteSpaceFollowsTheWhiteSpaceProperty) {
    using namespace std::string_view_literals;
    // The sv suffix takes the length from the literal. The second list starts with U+0000, and a
    // view built from a bare pointer would be empty.
    constexpr std::u32string_view kWhite =
        U"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000"sv;
    for (const char32_t c : kWhite) {
        EXPECT_TRUE(Unicode::IsWhiteSpace(c)) << static_cast<std::uint32_t>(c);
    }
    // Format characters and look-alikes that are not white space.
    constexpr std::u32string_view kNotWhite =
        U"\u0000\u0008\u001C\u00ADx\u180E\u200B\u2060\uFEFF\U000E0020"sv;
    for (const char32_t c : kNotWhite) {
        EXPECT_FALSE(Unicode::IsWhiteSpace(c)) << static_cast<std::uint32_t>(c);
    }
}

TEST(UnicodeTest, PrintableReplacesEveryStrayByte) {
    EXPECT_EQ(Unicode::Printable("a\xC3\xA9/\xF0\x90\x90\x80"), "a\xC3\xA9/\xF0\x90\x90\x80");
    EXPECT_EQ(Unicode::Printable("a\xFF"
                                 "b"),
              "a\xEF\xBF\xBD"
              "b");
    // Each byte of a broken sequence gets its own U+FFFD: two here for the cut sequence, three for
    // the surrogate below.
    EXPECT_EQ(Unicode::Printable("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(Unicode::Printable("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace aw
