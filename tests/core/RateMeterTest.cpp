/*
 * Feeds RateMeter times and running byte totals and compares the rate after each sample. The rate
 * is the growth from the oldest kept sample to the newest, divided by the time between them.
 */
#include "core/RateMeter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace aw {
namespace {

// Bytes are the total so far, not the growth since the step before. No rate means that Add must
// return nothing.
struct Step {
    double seconds;
    std::int64_t bytes;
    std::optional<double> rate;
};

struct RateCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(RateMeterTest, RateOverTheLastEightSecondsAndAtLeastTwoSamples) {
    // At 10 s the sample from 0 s is dropped, leaving 1000 bytes over 5 s. At exactly 8 s it still
    // counts: 1600 / 8 is 200, where dropping it would give 300. Two samples 30 s apart are both
    // kept, as one alone gives no rate.
    const RateCase cases[] = {
        {"first sample", {{0, 0, std::nullopt}}},
        {"half a second", {{0, 0, std::nullopt}, {0.5, 1000, std::nullopt}}},
        {"exactly one second", {{0, 0, std::nullopt}, {1, 10, 10.0}}},
        {"oldest dropped past 8 s", {{0, 0, std::nullopt}, {5, 500, 100.0}, {10, 1500, 200.0}}},
        {"exactly 8 s kept", {{0, 0, std::nullopt}, {4, 400, 100.0}, {8, 1600, 200.0}}},
        {"two samples 30 s apart", {{0, 0, std::nullopt}, {30, 3000, 100.0}}},
        {"no growth", {{0, 100, std::nullopt}, {2, 100, std::nullopt}}},
        {"shrinking", {{0, 100, std::nullopt}, {2, 50, std::nullopt}}},
        {"window slides",
         {{0, 0, std::nullopt},
          {3, 300, 100.0},
          {6, 600, 100.0},
          {9, 1500, 1200.0 / 6},
          {12, 1800, 1200.0 / 6}}},
    };
    for (const auto& [name, steps] : cases) {
        RateMeter meter;
        for (const auto& [seconds, bytes, rate] : steps) {
            EXPECT_EQ(meter.Add(seconds, bytes), rate) << name << " at " << seconds;
        }
    }
}

TEST(RateMeterTest, ResetStartsOver) {
    RateMeter meter;
    meter.Add(0, 0);
    ASSERT_EQ(meter.Add(2, 200), 100.0);
    meter.Reset();
    EXPECT_EQ(meter.Add(3, 1000), std::nullopt);
    // Counts from the sample at 3 s: 500 bytes in 1 s. With the earlier samples still there it
    // would be 1500 / 4 = 375.
    EXPECT_EQ(meter.Add(4, 1500), 500.0);
}

}  // namespace
}  // namespace aw
