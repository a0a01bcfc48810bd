#include "updates/platform/SecureRandom.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace aw {
namespace {

TEST(SecureRandomTest, GivesTheBytesAskedFor) {
    EXPECT_TRUE(RandomBytes(0).empty());
    EXPECT_EQ(RandomBytes(16).size(), 16u);
}

TEST(SecureRandomTest, DrawsDiffer) {
    // Two equal 32-byte draws, or a large draw that ends in 32 zero bytes, mean
    // the buffer was not filled; by chance either happens with probability 2^-256.
    EXPECT_NE(RandomBytes(32), RandomBytes(32));
    const Bytes large = RandomBytes(1 << 20);
    const auto zeros = std::count(large.end() - 32, large.end(), std::byte{0});
    EXPECT_LT(zeros, 32);
}

}  // namespace
}  // namespace aw
