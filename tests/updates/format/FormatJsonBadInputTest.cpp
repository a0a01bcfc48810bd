/*
 * Checks that Format::Read refuses malformed or extreme JSON with an exact message, and still
 * takes input just inside the limits. A message names the type asked for, the reason, the path
 * from $ and the position, where bytes count from 1. ReadError reads a text and hands back what
 * the InvalidDataError said. Members that the type doesn't know and values kept as raw text are
 * held to the same rules on depth and encoding as the rest.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/Repeat.h"
#include "support/Throws.h"
#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"

namespace aw {
namespace {

using SkipList = std::vector<std::string>;

// T decides both what is read and the type name in the message; SkipList appears there as List`1.
template <class T>
std::string ReadError(std::string_view json) {
    return test::ThrownMessage<InvalidDataError>([&] { Format::Read<T>(AsBytes(json)); });
}

using test::Repeat;

// An unknown member "x" holding `depth` nested arrays, in a one-level document.
std::string NestedInMember(std::size_t depth) {
    return "{\"x\": " + Repeat("[", depth) + Repeat("]", depth) + "}";
}

TEST(FormatJsonBadInputTest, NestingStopsAt64Levels) {
    // 63 arrays and the object around them make 64 levels, which is allowed, and the unknown
    // member leaves a default InstalledState.
    EXPECT_EQ(Format::Read<InstalledState>(AsBytes(NestedInMember(63))), InstalledState{});
    // The 64th array is level 65. It follows 6 bytes of opening text and 63 brackets, so it is
    // byte 70, and its path has 63 indexes.
    EXPECT_EQ(ReadError<InstalledState>(NestedInMember(64)),
              "not a valid InstalledState: nesting deeper than 64 levels at $.x" +
                  Repeat("[0]", 63) + " (line 1, byte 70)");
    // Raw values count their levels like the rest of the document.
    const std::string login_63 =
        "{\"login\": " + Repeat("{\"a\": ", 62) + "1" + Repeat("}", 62) + "}";
    EXPECT_NO_THROW(Format::Read<ChannelFile>(AsBytes(login_63)));
    const std::string login_65 =
        "{\"login\": " + Repeat("{\"a\": ", 64) + "1" + Repeat("}", 64) + "}";
    // The opening text takes 10 bytes and each level 6, so the object one level too deep starts at
    // byte 10 + 63 * 6 + 1 = 389.
    EXPECT_EQ(ReadError<ChannelFile>(login_65),
              "not a valid ChannelFile: nesting deeper than 64 levels at $.login" +
                  Repeat(".a", 63) + " (line 1, byte 389)");
}

TEST(FormatJsonBadInputTest, VeryDeepNestingIsRefusedWithoutRecursion) {
    // These arrays are never closed, yet the depth is what gets reported: reading ends at the
    // first level too many.
    const std::string arrays = "{\"login\": " + Repeat("[", 100000);
    EXPECT_EQ(ReadError<ChannelFile>(arrays),
              "not a valid ChannelFile: nesting deeper than 64 levels at $.login" +
                  Repeat("[0]", 63) + " (line 1, byte 74)");
    const std::string objects = Repeat("{\"a\":", 100000) + "1" + Repeat("}", 100000);
    EXPECT_EQ(ReadError<InstalledState>(objects),
              "not a valid InstalledState: nesting deeper than 64 levels at $" + Repeat(".a", 64) +
                  " (line 1, byte 321)");
}

TEST(FormatJsonBadInputTest, HugeNumbers) {
    // Ten to the 400th is beyond a double and counts as too big; minus ten to the 30th fits a
    // double but not an int64, hence the other message.
    EXPECT_EQ(ReadError<InstalledState>("{\"serial\": 1" + std::string(400, '0') + "}"),
              "not a valid InstalledState: number too big at $.serial (line 1, byte 12)");
    EXPECT_EQ(ReadError<InstalledState>("{\"serial\": -1" + std::string(30, '0') + "}"),
              "not a valid InstalledState: number out of range for int64 at $.serial (line 1, byte "
              "12)");
    EXPECT_EQ(ReadError<InstalledState>("{\"serial\": 1e400}"),
              "not a valid InstalledState: number too big at $.serial (line 1, byte 12)");
    // Skipped and raw numbers keep any size the number type of the parser can hold.
    const auto channel = Format::Read<ChannelFile>(AsBytes(
        "{\"extra\": 1e308, \"login\": 1" + std::string(300, '0') + ", \"updateUrl\": -1e-99999}"));
    // Raw values keep the characters as written, so neither the 300 zeros nor an exponent that a
    // double can't hold is lost.
    EXPECT_EQ(channel.Login->Text, "1" + std::string(300, '0'));
    EXPECT_EQ(channel.UpdateUrl->Text, "-1e-99999");
}

struct Utf8Case {
    std::string json;
    const char* message;
};

TEST(FormatJsonBadInputTest, InvalidUtf8AndLoneSurrogatesAreRefused) {
    // A high surrogate without its low one is reported at the escape itself, with the path of the
    // array. A lone low surrogate or invalid bytes in a string are reported at its opening quote,
    // with the element's path. Where udc00 comes before ud800 the error names byte 9, the second
    // escape, so the high one is noticed first.
    const Utf8Case cases[] = {
        {"[\"a\xFF\"]", "invalid UTF-8 at $[0] (line 1, byte 2)"},
        {"[\"\xC0\xAF\"]", "invalid UTF-8 at $[0] (line 1, byte 2)"},
        {"[\"\xE0\x80\xAF\"]", "invalid UTF-8 at $[0] (line 1, byte 2)"},
        {"[\"\xED\xA0\x80\"]", "invalid UTF-8 at $[0] (line 1, byte 2)"},
        {"[\"\xF4\x90\x80\x80\"]", "invalid UTF-8 at $[0] (line 1, byte 2)"},
        {"[\"\xE2\x82\"]", "invalid UTF-8 at $[0] (line 1, byte 2)"},
        {"[\"\x80\"]", "invalid UTF-8 at $[0] (line 1, byte 2)"},
        {"[\xFF]", "expected a JSON value at $ (line 1, byte 2)"},
        {"[\"\\udc00\"]", "a \\u escape leaves a lone surrogate at $[0] (line 1, byte 2)"},
        {"[\"a\", \"x\\udfffy\"]", "a \\u escape leaves a lone surrogate at $[1] (line 1, byte 7)"},
        {"[\"\\udc00\\ud800\"]", "a \\u escape leaves a lone surrogate at $ (line 1, byte 9)"},
        {"[\"\\ud800\"]", "a \\u escape leaves a lone surrogate at $ (line 1, byte 3)"},
        {"[\"\\ud800x\"]", "a \\u escape leaves a lone surrogate at $ (line 1, byte 3)"},
        {"[\"\\ud800\\u0041\"]", "a \\u escape leaves a lone surrogate at $ (line 1, byte 3)"},
        {"[\"\\udbff\\udbff\"]", "a \\u escape leaves a lone surrogate at $ (line 1, byte 3)"},
        {std::string("[\"a\0\"]", 6),
         "a control character in a string must be escaped at $ (line 1, byte 4)"},
    };
    for (const Utf8Case& test : cases) {
        EXPECT_EQ(ReadError<SkipList>(test.json),
                  "not a valid List`1: " + std::string(test.message))
            << test.json;
    }
    // Member names are checked too; the path then stops at the object that holds them.
    EXPECT_EQ(
        ReadError<Manifest>("{\"files\": {\"\\udc00\": {}}}"),
        "not a valid Manifest: a \\u escape leaves a lone surrogate at $.files (line 1, byte 12)");
    EXPECT_EQ(ReadError<Manifest>("{\"files\": {\"\xFE\": {}}}"),
              "not a valid Manifest: invalid UTF-8 at $.files (line 1, byte 12)");
    // Every string counts, skipped and raw ones too.
    EXPECT_EQ(ReadError<ChannelFile>("{\"extra\": [\"\xC3\"]}"),
              "not a valid ChannelFile: invalid UTF-8 at $.extra[0] (line 1, byte 12)");
    EXPECT_EQ(
        ReadError<ChannelFile>("{\"login\": {\"1\": \"\\udc00\"}}"),
        "not a valid ChannelFile: a \\u escape leaves a lone surrogate at $.login['1'] (line 1, "
        "byte 17)");
    // Proper pairs join: ud800 udc00 is U+10000 and udbff udfff is U+10FFFF, the first and last
    // code points a pair can give.
    EXPECT_EQ(Format::Read<SkipList>(AsBytes("[\"\\ud800\\udc00\\udbff\\udfff\"]")),
              (SkipList{"\U00010000\U0010FFFF"}));
}

TEST(FormatJsonBadInputTest, NulByteDoesNotEndTheDocument) {
    // If the NUL ended the text, {} alone would be read without an error.
    EXPECT_EQ(ReadError<InstalledState>(std::string_view("{}\0{", 4)),
              "not a valid InstalledState: content after the value at $ (line 1, byte 3)");
    EXPECT_EQ(
        ReadError<InstalledState>(std::string_view("{\0}", 3)),
        "not a valid InstalledState: expected a member name in double quotes at $ (line 1, byte "
        "2)");
}

TEST(FormatJsonBadInputTest, HundredMegabyteString) {
    const std::size_t size = 100 * 1000 * 1000;
    std::string json = "{\"key\": \"k\", \"sig\": \"";
    json.append(size, 's');
    json += "\"}";
    const SignatureFile signature = Format::Read<SignatureFile>(AsBytes(json));
    EXPECT_EQ(signature.Key, "k");
    EXPECT_EQ(signature.Sig.size(), size);
    // Searching for any other character checks the content without building a second string of 100
    // MB.
    EXPECT_EQ(signature.Sig.find_first_not_of('s'), std::string::npos);
}

}  // namespace
}  // namespace aw
