#include "updates/base/UpperCaseTable.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "updates/base/Unicode.h"

namespace aw {
namespace {

// The Windows build maps case with the table; here it must agree with the
// system's mapping that the Linux build uses, in every code point.
TEST(UpperCaseTableTest, AgreesWithThisPlatformsSimpleUpperCaseEverywhere) {
    std::int32_t differences = 0;
    for (char32_t code_point = 0; code_point < 0x110000; ++code_point) {
        if (code_point >= 0xD800 && code_point <= 0xDFFF) {
            continue;  // surrogates are no code points of text
        }
        if (UpperCaseTable::Upper(code_point) != Unicode::SimpleUpper(code_point) &&
            ++differences <= 10) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(code_point);
        }
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace aw
