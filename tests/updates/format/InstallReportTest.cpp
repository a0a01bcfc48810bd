/*
 * Compares the text ToString() makes of an InstallReport with exact strings, once with every
 * member set and once with the counts left out.
 */
#include <gtest/gtest.h>

#include "updates/format/InstallReport.h"

namespace aw {
namespace {

TEST(InstallReportTest, TextFormListsEveryMemberInOrder) {
    EXPECT_EQ(ToString(InstallReport{"2024.5.18.1", "2024.5.17.1", false, 1, 2, 3, 4, 5, 6, 7}),
              "InstallReport { Version = 2024.5.18.1, From = 2024.5.17.1, UpToDate = False, "
              "Added = 1, Replaced = 2, Removed = 3, SeedsKept = 4, Patched = 5, FromPacks = 6, "
              "Downloaded = 7 }");
    // Members left out of the braces count as zero, and an absent From prints as nothing rather
    // than a word.
    EXPECT_EQ(ToString(InstallReport{"1.1.1.1", std::nullopt, true}),
              "InstallReport { Version = 1.1.1.1, From = , UpToDate = True, Added = 0, "
              "Replaced = 0, Removed = 0, SeedsKept = 0, Patched = 0, FromPacks = 0, "
              "Downloaded = 0 }");
}

}  // namespace
}  // namespace aw
