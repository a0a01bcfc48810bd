/*
 * Checks how release and launcher versions are read from text, ordered and written. Parse() gives
 * an empty optional for text it refuses, so the tables pair each text with a value or nullopt and
 * one loop compares them. The ordering checks build their operands through Parse() as well, so
 * they rest on the parsing tests above them.
 */
#include <gtest/gtest.h>

#include <optional>

#include "updates/format/LauncherVersion.h"
#include "updates/format/ReleaseVersion.h"

namespace aw {
namespace {

TEST(ReleaseVersionTest, ParsesFourNumbersWithinTheirRanges) {
    struct Case {
        const char* text;
        std::optional<ReleaseVersion> expected;
    };
    // The month runs from 1 to 12 and the day from 1 to 31 without a look at the calendar, so 31
    // February passes. The last number starts at 1, the first may be 0. Leading zeros are dropped,
    // and ten digits are refused even where the value, as in 1234567890, would fit 32 bits.
    const Case cases[] = {
        {"2024.5.17.1", ReleaseVersion{2024, 5, 17, 1}},
        {"2024.05.17.01", ReleaseVersion{2024, 5, 17, 1}},
        {"0.1.1.1", ReleaseVersion{0, 1, 1, 1}},
        {"2024.2.31.1", ReleaseVersion{2024, 2, 31, 1}},
        {"999999999.12.31.999999999", ReleaseVersion{999999999, 12, 31, 999999999}},
        {"2024.13.1.1", std::nullopt},
        {"2024.0.1.1", std::nullopt},
        {"2024.1.32.1", std::nullopt},
        {"2024.1.0.1", std::nullopt},
        {"2024.1.1.0", std::nullopt},
        {"2024.1.1", std::nullopt},
        {"2024.1.1.1.1", std::nullopt},
        {"2024..1.1", std::nullopt},
        {"2024.1.1.1.", std::nullopt},
        {".2024.1.1.1", std::nullopt},
        {" 2024.1.1.1", std::nullopt},
        {"2024.1.1.1 ", std::nullopt},
        {"1234567890.1.1.1", std::nullopt},
        {"+2024.1.1.1", std::nullopt},
        {"2024.-1.1.1", std::nullopt},
        {"2024.1.1.\xd9\xa1", std::nullopt},  // an Arabic-Indic digit one
        {"", std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ReleaseVersion::Parse(test.text), test.expected) << '"' << test.text << '"';
    }
}

TEST(LauncherVersionTest, ParsesThreeNumbers) {
    struct Case {
        const char* text;
        std::optional<LauncherVersion> expected;
    };
    // Zero is allowed in all three places here. The whole text must match, so a "v" in front or a
    // newline at the end is refused.
    const Case cases[] = {
        {"1.4.2", LauncherVersion{1, 4, 2}},
        {"0.0.0", LauncherVersion{0, 0, 0}},
        {"01.004.2", LauncherVersion{1, 4, 2}},
        {"999999999.0.1", LauncherVersion{999999999, 0, 1}},
        {"1.4", std::nullopt},
        {"1.4.2.0", std::nullopt},
        {"1234567890.0.0", std::nullopt},
        {"1..2", std::nullopt},
        {"v1.4.2", std::nullopt},
        {"1.4.2\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(LauncherVersion::Parse(test.text), test.expected) << '"' << test.text << '"';
    }
}

TEST(LauncherVersionTest, OrdersNumberByNumber) {
    // Dereferences the result unchecked, so only texts that parse may be passed.
    const auto v = [](const char* text) { return *LauncherVersion::Parse(text); };
    EXPECT_GT(v("1.10.0"), v("1.9.9"));
    EXPECT_GT(v("2.0.0"), v("1.99.99"));
    // Numbers are compared, not text: "04" equals "4", and 1.10.0 is above 1.9.9 although it would
    // sort below it as a string.
    EXPECT_EQ(v("1.4.2"), v("1.04.2"));
    EXPECT_LT(v("1.4.2"), v("1.4.3"));
    EXPECT_LT(v("0.0.0"), v("0.0.1"));
}

TEST(LauncherVersionTest, OfWritesAnExecutablesVersion) {
    using Exe = LauncherVersion::ExecutableVersion;
    EXPECT_EQ(LauncherVersion::Of(std::nullopt), "0.0.0");
    EXPECT_EQ(LauncherVersion::Of(Exe{2, 3}), "2.3.0");
    // A negative third number is written as 0, just like one left out; a fourth number is dropped.
    EXPECT_EQ(LauncherVersion::Of(Exe{2, 3, -5}), "2.3.0");
    EXPECT_EQ(LauncherVersion::Of(Exe{1, 0, 5, 7}), "1.0.5");
}

}  // namespace
}  // namespace aw
