/*
 * Checks how LocalTime formats a clock time with its offset, and that Now agrees with the system
 * clock in a zone set through TZ. The format cases use fixed values and need no zone; the Now test
 * changes the process environment, which the fixture undoes afterwards.
 */
#include "core/LocalTime.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>

#include "support/ScopedVariable.h"
#include "support/Times.h"
#include "updates/base/BuildSettings.h"

namespace aw {
namespace {

TEST(LocalTimeTest, FormatsClockTimeMillisecondsAndOffset) {
    using test::At;
    // The last number is the offset in minutes. The rows for the years 1 and 9999 would leave that
    // range if converted to UTC, so the text has to come from the clock ticks as they stand.
    const std::pair<DateTimeOffset, std::string> cases[] = {
        {At(2024, 5, 17, 10, 30, 0, 250, 120), "2024-05-17 10:30:00.250 +02:00"},
        {At(1999, 12, 31, 23, 59, 59, 999, -330), "1999-12-31 23:59:59.999 -05:30"},
        {At(2024, 2, 29, 0, 0, 0, 0, 0), "2024-02-29 00:00:00.000 +00:00"},
        {At(1, 1, 1, 0, 0, 0, 7, 840), "0001-01-01 00:00:00.007 +14:00"},
        {At(9999, 12, 31, 23, 59, 59, 999, -840), "9999-12-31 23:59:59.999 -14:00"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(LocalTime::Format(time), text);
    }
    // Ticks below a millisecond are dropped, not rounded.
    EXPECT_EQ(LocalTime::Format({At(2024, 5, 17, 10, 30, 0, 250, 60).Ticks + 9999, 60}),
              "2024-05-17 10:30:00.250 +01:00");
}

class TimeZoneTest : public ::testing::Test {
protected:
    // The C library keeps the zone it last read, so tzset must follow once the override is gone.
    void TearDown() override {
        zone_.reset();
        ::tzset();
    }
    void UseZone(const char* zone) {
        zone_.reset();
        zone_.emplace("TZ", zone);
        ::tzset();
    }

private:
    std::optional<test::ScopedVariable> zone_;
};

TEST_F(TimeZoneTest, NowIsTheZonesClockTimeWithItsOffset) {
    if (BuildSettings::Platform == "win-x64") {
        GTEST_SKIP() << "Windows takes the zone from the system's settings, which TZ does not "
                        "change for one process";
    }
    using namespace std::chrono;
    // POSIX zone strings count west of UTC as positive: this one is +05:30.
    UseZone("IST-5:30");
    const auto before = system_clock::now();
    const DateTimeOffset now = LocalTime::Now();
    const auto after = system_clock::now();
    EXPECT_EQ(now.OffsetMinutes, 330);
    const auto utc_ticks = [](system_clock::time_point t) {
        // A tick is 100 ns, so microseconds are multiplied by 10.
        return LocalTime::kUnixEpochTicks +
               duration_cast<microseconds>(t.time_since_epoch()).count() * 10;
    };
    // Now holds the zone's clock time, so 330 minutes, or 198000000000 ticks, are taken off to
    // compare it with UTC. The slack of 10 ticks below is one microsecond, for the rounding to
    // whole microseconds.
    const std::int64_t shift = 330LL * 60 * 10000000;
    EXPECT_GE(now.Ticks - shift, utc_ticks(before) - 10);
    EXPECT_LE(now.Ticks - shift, utc_ticks(after) + 10);

    // Eight hours west of UTC, hence -480. A second zone also shows that Now does not hold on to
    // the first.
    UseZone("XST8");
    EXPECT_EQ(LocalTime::Now().OffsetMinutes, -480);
}

}  // namespace
}  // namespace aw
