#include "updates/trust/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "updates/base/Bytes.h"

namespace aw {
namespace {

struct ValidCase {
    std::string_view text;
    std::string_view bytes;
};

// RFC 4648's examples (no, one and two '=') and the two symbols beyond letters
// and digits.
const ValidCase kValid[] = {
    {"", ""},
    {"Zg==", "f"},
    {"Zm8=", "fo"},
    {"Zm9v", "foo"},
    {"Zm9vYg==", "foob"},
    {"Zm9vYmE=", "fooba"},
    {"Zm9vYmFy", "foobar"},
    {"+/+/", "\xfb\xff\xbf"},
    {"AAAA", std::string_view("\0\0\0", 3)},
};

TEST(Base64Test, DecodesAndEncodesCanonicalText) {
    for (const ValidCase& test : kValid) {
        const auto decoded = Base64::Decode(test.text);
        ASSERT_TRUE(decoded.has_value()) << test.text;
        EXPECT_EQ(*decoded, ToBytes(test.bytes)) << test.text;
        EXPECT_EQ(Base64::Encode(ToBytes(test.bytes)), test.text);
    }
}

struct InvalidCase {
    std::string_view text;
    const char* why;
};

TEST(Base64Test, RefusesEverythingElse) {
    const InvalidCase cases[] = {
        {"Z", "1 character"},
        {"Zg", "2 characters, padding left out"},
        {"Zg=", "3 characters"},
        {"Zm9vY", "5 characters"},
        {"Zm9v!A==", "character outside the alphabet"},
        {"Zm-v", "URL-safe '-'"},
        {"Zm_v", "URL-safe '_'"},
        {"Zm\xC3\xA9", "non-ASCII bytes"},
        {std::string_view("Zm8\0", 4), "NUL"},
        {"Zg==Zg==", "padding in the middle"},
        {"Zm=v", "padding inside the last group"},
        {"=m9v", "padding first"},
        {"Z===", "three '='"},
        {"====", "only padding"},
        {"Zh==", "non-zero unused bits with two '='"},
        {"Zm9=", "non-zero unused bits with one '='"},
        {"Zm8 ", "space in place of '='"},
        {" Zg=", "leading space"},
        {"Zm9v Zg=", "space between groups"},
        {"Zm9v\nZg=", "line break"},
        {"Zm9v\r\nZm", "CR LF"},
        {"Z\tg=", "tab"},
    };
    for (const InvalidCase& test : cases) {
        EXPECT_FALSE(Base64::Decode(test.text).has_value()) << test.why;
    }
}

TEST(Base64Test, EveryLengthSurvivesTheRoundTrip) {
    Bytes bytes;
    for (int length = 0; length <= 70; ++length) {
        EXPECT_EQ(Base64::Decode(Base64::Encode(bytes)), bytes) << length;
        bytes.push_back(static_cast<std::byte>(length * 37 + 11));
    }
}

}  // namespace
}  // namespace aw
