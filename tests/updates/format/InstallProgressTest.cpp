/*
 * Compares the text ToString() makes of an InstallProgress, with and without a current file,
 * against exact strings, so a renamed, moved or dropped member shows.
 */
#include "updates/format/InstallProgress.h"

#include <gtest/gtest.h>

namespace aw {
namespace {

TEST(InstallProgressTest, TextFormListsEveryMemberInOrder) {
    const InstallProgress sample{InstallPhase::Checking, 5, 10, "data/a.pak", 2, 4, 1, 3};
    EXPECT_EQ(ToString(sample),
              "InstallProgress { Phase = Checking, Done = 5, Total = 10, File = data/a.pak, "
              "FileDone = 2, FileTotal = 4, Files = 1, FilesTotal = 3 }");
    // An absent file prints as nothing, which leaves "File = " directly before the comma.
    const InstallProgress final_sample{InstallPhase::Downloading, 10, 10, std::nullopt, 0, 0, 0, 0};
    EXPECT_EQ(ToString(final_sample),
              "InstallProgress { Phase = Downloading, Done = 10, Total = 10, File = , "
              "FileDone = 0, FileTotal = 0, Files = 0, FilesTotal = 0 }");
}

}  // namespace
}  // namespace aw
