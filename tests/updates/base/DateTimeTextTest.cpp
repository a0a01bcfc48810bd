/*
 * Checks how date-time text is read and written, which offset text without one gets, and the
 * clock. Times count ticks of 100 ns from 0001-01-01T00:00:00. Ticks holds the clock time as
 * written and OffsetMinutes stands beside it, so the UTC instant is Ticks less the offset. The
 * local-time test changes TZ for the whole process, so each zone lives in its own block and ends
 * before the next one starts.
 */
#include "updates/base/DateTimeText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "support/ScopedVariable.h"
#include "updates/base/BuildSettings.h"

namespace aw {
namespace {

// One second is 10,000,000 ticks, and 3600 of them make the hour.
constexpr std::int64_t kTicksPerHour = 36'000'000'000;
// 2024-05-17T00:00:00 as clock time.
constexpr std::int64_t kMay17 = 638515008000000000;
constexpr std::int64_t kJan15 = 638408736000000000;  // 2024-01-15T00:00:00

struct ParseCase {
    const char* text;
    std::optional<DateTimeOffset> expected;
};

// The range applies to the instant, not the clock time: on the first day 01:00+01:00 is exactly
// tick 0 in UTC and passes, while 00:00+01:00 would be an hour below it.
TEST(DateTimeTextTest, ParsesIsoDateTimesWithOffsets) {
    // The offset doesn't move the ticks: midnight at +02:00 keeps kMay17 and stores 120. A
    // fraction counts as if padded to seven digits, so .5 is 5,000,000 ticks. February 29 lies 78
    // days before May 17: 31 to March 31, 30 to April 30 and 17 more.
    const ParseCase cases[] = {
        {"2024-05-17T10:30:00Z", DateTimeOffset{kMay17 + 10 * kTicksPerHour + 18'000'000'000, 0}},
        {"2024-05-17T10:30:00+00:00",
         DateTimeOffset{kMay17 + 10 * kTicksPerHour + 18'000'000'000, 0}},
        {"2024-05-17T10:30:00-00:00",
         DateTimeOffset{kMay17 + 10 * kTicksPerHour + 18'000'000'000, 0}},
        {"2024-05-17T00:00:00+02:00", DateTimeOffset{kMay17, 120}},
        {"2024-05-17T00:00:00-05:30", DateTimeOffset{kMay17, -330}},
        {"2024-05-17T00:00:00+14:00", DateTimeOffset{kMay17, 840}},
        {"2024-05-17T00:00:00.1234567Z", DateTimeOffset{kMay17 + 1234567, 0}},
        {"2024-05-17T00:00:00.5Z", DateTimeOffset{kMay17 + 5000000, 0}},
        {"2024-05-17T00:00:00.0000001Z", DateTimeOffset{kMay17 + 1, 0}},
        {"2024-05-17T00:00:00.000Z", DateTimeOffset{kMay17, 0}},
        {"2024-02-29T00:00:00Z", DateTimeOffset{kMay17 - 78 * 864'000'000'000, 0}},
        {"0001-01-01T00:00:00Z", DateTimeOffset{0, 0}},
        {"0001-01-01T01:00:00+01:00", DateTimeOffset{36'000'000'000, 60}},
        {"9999-12-31T23:59:59.9999999Z", DateTimeOffset{3'155'378'975'999'999'999, 0}},
        {"9999-12-31T23:59:59.9999999+01:00", DateTimeOffset{3'155'378'975'999'999'999, 60}},
        // Refused: other layouts, impossible values, too many digits.
        {"2024-05-17T00:00:00.12345678Z", std::nullopt},
        {"2024-05-17T00:00:00.Z", std::nullopt},
        {"2024-05-17T00:00Z", std::nullopt},
        {"2024-05-17 00:00:00Z", std::nullopt},
        {"2024-05-17t00:00:00Z", std::nullopt},
        {"2024-05-17T00:00:00z", std::nullopt},
        {"2024-5-17T00:00:00Z", std::nullopt},
        {"20240517T000000Z", std::nullopt},
        {"2024-05-17", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-04-31T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-00-01T00:00:00Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"2024-05-17T24:00:00Z", std::nullopt},
        {"2024-05-17T23:60:00Z", std::nullopt},
        {"2024-05-17T23:59:60Z", std::nullopt},
        {"2024-05-17T00:00:00+14:01", std::nullopt},
        {"2024-05-17T00:00:00+01:60", std::nullopt},
        {"2024-05-17T00:00:00+0100", std::nullopt},
        {"2024-05-17T00:00:00+01", std::nullopt},
        {"2024-05-17T00:00:00Z ", std::nullopt},
        {"2024-05-17T00:00:00+01:00Z", std::nullopt},
        {"\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x94-05-17T00:00:00Z", std::nullopt},
        {"", std::nullopt},
        // The instant in UTC must lie within years 1 to 9999.
        {"0001-01-01T00:00:00+01:00", std::nullopt},
        {"9999-12-31T23:59:59-00:01", std::nullopt},
    };
    for (const ParseCase& test : cases) {
        EXPECT_EQ(DateTimeText::Parse(test.text), test.expected) << test.text;
    }
}

struct FormatCase {
    DateTimeOffset value;
    const char* text;
};

TEST(DateTimeTextTest, FormatsWithTrimmedFractionAndOffset) {
    // A zero offset is written as +00:00, not Z, and trailing zeros of the fraction are dropped:
    // 2,500,000 ticks give .25 and 9,990,000 give .999. Offsets are clamped to 14 hours, so 9999
    // minutes come out as +14:00.
    const FormatCase cases[] = {
        {{0, 0}, "0001-01-01T00:00:00+00:00"},
        {{kMay17 + 10 * kTicksPerHour, 0}, "2024-05-17T10:00:00+00:00"},
        {{kMay17 + 2500000, 120}, "2024-05-17T00:00:00.25+02:00"},
        {{kMay17 + 1, -330}, "2024-05-17T00:00:00.0000001-05:30"},
        {{kMay17 + 1234567, -840}, "2024-05-17T00:00:00.1234567-14:00"},
        {{kMay17 + 10'000'000 * 59 + 9'990'000, 5}, "2024-05-17T00:00:59.999+00:05"},
        {{3'155'378'975'999'999'999, 0}, "9999-12-31T23:59:59.9999999+00:00"},
        // Out of range values are clamped so the text always reads back.
        {{-1, 0}, "0001-01-01T00:00:00+00:00"},
        {{INT64_MAX, 9999}, "9999-12-31T23:59:59.9999999+14:00"},
    };
    for (const FormatCase& test : cases) {
        EXPECT_EQ(DateTimeText::Format(test.value), test.text);
        EXPECT_EQ(DateTimeText::Format(*DateTimeText::Parse(test.text)), test.text);
    }
}

// The process's local time zone for the length of a test.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
        : variable_(std::make_unique<test::ScopedVariable>("TZ", zone)) {
        // Setting TZ alone isn't enough everywhere; tzset makes the C library read it again.
        tzset();
    }
    ~LocalZone() {
        // A member is destroyed only after this body, so the variable is let go by hand first;
        // otherwise tzset would still read the test's zone.
        variable_.reset();
        tzset();
    }

private:
    std::unique_ptr<test::ScopedVariable> variable_;
};

TEST(DateTimeTextTest, TimeWithoutOffsetIsLocalTimeWithTheZonesOffsetThen) {
    if (BuildSettings::Platform == "win-x64") {
        GTEST_SKIP() << "Windows takes the zone from the system's settings, which TZ does not "
                        "change for one process";
    }
    {
        // A POSIX zone counts hours west of UTC as positive, so CET-1 is one hour ahead. Summer
        // time runs from the last Sunday in March to the last in October, which gives 60 minutes
        // in January and 120 in May.
        const LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(DateTimeText::Parse("2024-01-15T08:00:00"),
                  (DateTimeOffset{kJan15 + 8 * kTicksPerHour, 60}));
        EXPECT_EQ(DateTimeText::Parse("2024-05-17T08:00:00.5"),
                  (DateTimeOffset{kMay17 + 8 * kTicksPerHour + 5'000'000, 120}));
    }
    {
        const LocalZone zone("<-0330>3:30");
        EXPECT_EQ(DateTimeText::Parse("2024-05-17T00:00:00"), (DateTimeOffset{kMay17, -210}));
    }
    {
        const LocalZone zone("UTC0");
        EXPECT_EQ(DateTimeText::Parse("2024-05-17T00:00:00"), (DateTimeOffset{kMay17, 0}));
    }
}

TEST(DateTimeTextTest, UtcNowIsTheSystemClockInUtc) {
    const auto ticks = [](std::chrono::system_clock::time_point time) {
        // From year 1 to 1970-01-01 there are 719,162 days of 864,000,000,000 ticks; each
        // microsecond since then adds 10.
        return 621'355'968'000'000'000 +
               std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch())
                       .count() *
                   10;
    };
    // The cast drops everything below a microsecond, so the bounds are widened by one, 10 ticks,
    // on both sides.
    const std::int64_t before = ticks(std::chrono::system_clock::now()) - 10;
    const DateTimeOffset now = DateTimeOffset::UtcNow();
    const std::int64_t after = ticks(std::chrono::system_clock::now()) + 10;
    EXPECT_EQ(now.OffsetMinutes, 0);
    EXPECT_GE(now.Ticks, before);
    EXPECT_LE(now.Ticks, after);
    EXPECT_TRUE(DateTimeText::Format(now).ends_with("+00:00"));
}

}  // namespace
}  // namespace aw
