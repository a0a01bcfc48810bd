/*
 * Checks that LowerHex writes the high digit first and keeps leading zeros, so 0x0f becomes 0f,
 * and that no bytes give empty text.
 */
#include "updates/base/Hex.h"

#include <gtest/gtest.h>

#include <array>

namespace aw {
namespace {

TEST(HexTest, TwoLowerCaseDigitsPerByte) {
    const std::array<std::byte, 5> bytes = {std::byte{0x00}, std::byte{0x0f}, std::byte{0xa0},
                                            std::byte{0x9b}, std::byte{0xff}};
    EXPECT_EQ(LowerHex(bytes), "000fa09bff");
    EXPECT_EQ(LowerHex({}), "");
}

}  // namespace
}  // namespace aw
