/*
 * Tables of Markdown input and expected plain text check Text::Notes: which marks it removes, how
 * it trims and joins blank lines, and where it cuts long text. Lengths are counted in UTF-16 units
 * although the strings hold UTF-8 bytes, so the characters below differ in bytes and units.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Text.h"
#include "support/Repeat.h"

namespace aw {
namespace {

const std::string kEllipsis = "\xE2\x80\xA6";
const std::string kEmoji = "\xF0\x9F\x8E\xAE";  // U+1F3AE, two UTF-16 units
const std::string kEAcute = "\xC3\xA9";         // U+00E9, one unit in two bytes

using test::Repeat;

TEST(TextNotesTest, TurnsTheMarkdownSubsetIntoPlainText) {
    // A heading mark needs no space after it, but a bullet does, hence "-x stays". A lone "- "
    // loses its trailing space and keeps the dash. In "*** three" the pair ** goes, and the star
    // left over is not turned into a bullet.
    const std::pair<std::string, std::string> cases[] = {
        {"## New in this release", "New in this release"},
        {"#   Spaced heading  \t", "Spaced heading"},
        {"#Closing#", "Closing#"},
        {"# **Bold** `heading`", "Bold heading"},
        {"intro\n###\nrest", "intro\n\nrest"},
        {"- first", "\xE2\x80\xA2 first"},
        {"    * indented", "\xE2\x80\xA2 indented"},
        {"-x stays", "-x stays"},
        {"text\n- \nmore", "text\n-\nmore"},
        {"*** three", "* three"},
        {"*single* _under_ [link](https://x.example/) 1. one | a |",
         "*single* _under_ [link](https://x.example/) 1. one | a |"},
        {"Some **bold** and `code` and ``more``", "Some bold and code and more"},
        {"kept\n    indented line", "kept\n    indented line"},
        {"one\n\n\n\ntwo", "one\n\ntwo"},
        {"\n\n  \nfirst\n \t\nsecond\n\n\n", "first\n\nsecond"},
        {"line\r\n\r\n\r\nnext\r", "line\n\nnext"},
        {"a\xC2\xA0\nb\xE3\x80\x80", "a\nb"},  // no-break and ideographic spaces are white space
        {"", ""},
        {" \n\t\n", ""},
    };
    for (const auto& [markdown, text] : cases) {
        EXPECT_EQ(Text::Notes(markdown), text) << markdown;
    }
}

TEST(TextNotesTest, CutsAbove4000Utf16UnitsWithoutSplittingACharacter) {
    // The ellipsis comes on top of the 4000 units. 2000 emoji make exactly 4000 units and stay
    // whole; one more is cut.
    const std::pair<std::string, std::string> cases[] = {
        {Repeat("a", 4000), Repeat("a", 4000)},
        {Repeat("a", 4001), Repeat("a", 4000) + kEllipsis},
        {Repeat(kEAcute, 4000), Repeat(kEAcute, 4000)},
        {Repeat(kEAcute, 4001), Repeat(kEAcute, 4000) + kEllipsis},
        {Repeat(kEmoji, 2000), Repeat(kEmoji, 2000)},
        {Repeat(kEmoji, 2001), Repeat(kEmoji, 2000) + kEllipsis},
        {Repeat("a", 3998) + kEmoji, Repeat("a", 3998) + kEmoji},
        // The emoji would need units 4000 and 4001: it goes whole.
        {Repeat("a", 3999) + kEmoji, Repeat("a", 3999) + kEllipsis},
        // Counted after the marks are gone and the ends trimmed.
        {"  **" + Repeat("a", 4000) + "**\n\n", Repeat("a", 4000)},
    };
    for (const auto& [markdown, text] : cases) {
        // A failure prints the size, as the inputs run to thousands of bytes.
        EXPECT_EQ(Text::Notes(markdown), text) << markdown.size();
    }
}

TEST(TextNotesTest, MalformedUtf8PassesThroughAndCountsOneUnitPerByte) {
    EXPECT_EQ(Text::Notes("bad \xFF byte"), "bad \xFF byte");
    // \xC3 opens a two-byte character, but no continuation byte follows, so 4001 of them count as
    // 4001 units.
    const std::string cut = Text::Notes(Repeat("\xC3", 4001));
    EXPECT_EQ(cut, Repeat("\xC3", 4000) + kEllipsis);
}

}  // namespace
}  // namespace aw
