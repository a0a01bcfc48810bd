/*
 * Tables of numbers and expected wording check the Text functions for sizes, time left and counts.
 * Most rows sit at a limit, where a unit changes or a rounding tips over, so a changed rule shows
 * up as a single wrong row.
 */
#include "core/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace aw {
namespace {

struct BytesCase {
    std::int64_t bytes;
    std::string text;
};

TEST(TextTest, BytesPicksTheUnitAndRoundsTheExactQuotientHalvesUp) {
    // The unit is chosen before rounding: 999950 is below a million, so it stays in KB and 999.95
    // rounds to 1000.0. GB takes two decimals, KB and MB one. Negative values stay in bytes, down
    // to the smallest 64-bit value.
    const BytesCase cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {-5, "-5 B"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 B"},
        {1000, "1.0 KB"},
        {1049, "1.0 KB"},
        {1050, "1.1 KB"},  // 1.05 is just above the half in binary; the exact half rounds up
        {1500, "1.5 KB"},
        {999949, "999.9 KB"},
        {999950, "1000.0 KB"},
        {999999, "1000.0 KB"},
        {1000000, "1.0 MB"},
        {1050000, "1.1 MB"},
        {1149999, "1.1 MB"},
        {999999999, "1000.0 MB"},
        {1000000000, "1.00 GB"},
        {2344999999, "2.34 GB"},
        {2345000000, "2.35 GB"},  // 2.345 is just below the half in binary
        {1005000000, "1.01 GB"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036.85 GB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Text::Bytes(bytes), text) << bytes;
    }
}

TEST(TextTest, LeftRoundsSecondsAndMinutesUpAndHoursToTheNearestTenth) {
    // The unit follows the unrounded seconds: 59.2 is under a minute and rounds up to 60 s, while
    // 60.5 is 1.008 minutes and becomes 2 min. Hours round to the nearest tenth, halves up, so
    // 1.25 gives 1.3.
    const std::pair<double, std::string> cases[] = {
        {0.001, "almost done"},       {0.5, "almost done"},
        {0.999, "almost done"},       {1, "1 s left"},
        {1.01, "2 s left"},           {59.2, "60 s left"},
        {60, "about 1 min left"},     {60.5, "about 2 min left"},
        {3599, "about 60 min left"},  {3600, "about 1.0 h left"},
        {4500, "about 1.3 h left"},  // exactly 1.25 h
        {5220, "about 1.5 h left"},  // exactly 1.45 h, below the half in binary
        {5400, "about 1.5 h left"},   {35999, "about 10.0 h left"},
        {1e7, "about 2777.8 h left"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(Text::Left(seconds), text) << seconds;
    }
}

TEST(TextTest, CountsUseTheSingularOnlyForOne) {
    EXPECT_EQ(Text::Files(0), "0 files");
    EXPECT_EQ(Text::Files(1), "1 file");
    EXPECT_EQ(Text::Files(12345), "12345 files");
    EXPECT_EQ(Text::Clients(0), "0 clients are");
    EXPECT_EQ(Text::Clients(1), "1 client is");
    EXPECT_EQ(Text::Clients(2), "2 clients are");
}

TEST(TextTest, FilesOfGroupsThousandsAndFollowsTheTotal) {
    // The total alone picks the noun: "0 of 1 file", but "0 of 0 files". The last row writes the
    // smallest 32-bit value as a subtraction because 2147483648 does not fit an int before the
    // minus applies.
    const std::tuple<std::int32_t, std::int32_t, std::string> cases[] = {
        {1, 1, "1 of 1 file"},
        {0, 1, "0 of 1 file"},
        {0, 0, "0 of 0 files"},
        {999, 1000, "999 of 1,000 files"},
        {1200, 3456, "1,200 of 3,456 files"},
        {123456, 1234567, "123,456 of 1,234,567 files"},
        {2147483647, 2147483647, "2,147,483,647 of 2,147,483,647 files"},
        {-1234, -2147483647 - 1, "-1,234 of -2,147,483,648 files"},
    };
    for (const auto& [done, total, text] : cases) {
        EXPECT_EQ(Text::FilesOf(done, total), text) << done << " " << total;
    }
}

}  // namespace
}  // namespace aw
