/*
 * Checks that DurationText uses seconds only when no milliseconds are left over: 1500 ms stays in
 * milliseconds, and zero is 0 s.
 */
#include "updates/base/DurationText.h"

#include <gtest/gtest.h>

namespace aw {
namespace {

TEST(DurationTextTest, WholeSecondsInSecondsAndTheRestInMilliseconds) {
    using std::chrono::milliseconds;
    EXPECT_EQ(DurationText(milliseconds(20000)), "20 s");
    EXPECT_EQ(DurationText(milliseconds(0)), "0 s");
    EXPECT_EQ(DurationText(milliseconds(300)), "300 ms");
    EXPECT_EQ(DurationText(milliseconds(1500)), "1500 ms");
}

}  // namespace
}  // namespace aw
