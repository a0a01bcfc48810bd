/*
 * Checks that the two folders reported for the user exist and that local application data lies
 * below the home folder.
 */
#include <gtest/gtest.h>

#include "updates/platform/FileSystem.h"
#include "updates/platform/UserFolders.h"

namespace aw {
namespace {

TEST(UserFoldersTest, AreTheUsersExistingFolders) {
    const std::string home = UserFolders::Home();
    const std::string local = UserFolders::LocalApplicationData();
    EXPECT_TRUE(FileSystem::DirectoryExists(home)) << home;
    EXPECT_TRUE(FileSystem::DirectoryExists(local)) << local;
    EXPECT_EQ(FileSystem::FullPath(home), home);
    // The added backslash matters: without it C:\ab would pass as lying below C:\a.
    EXPECT_TRUE(local.starts_with(home + "\\")) << local;
}

}  // namespace
}  // namespace aw
