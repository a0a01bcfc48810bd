/*
 * Checks the lock that lets one launcher at a time work on a launcher folder. The lock is a file
 * in the folder's .aw-launcher state folder, and the tests follow it from taking to Dispose. They
 * cover a second taker, waiting with a time limit, what is left on disk afterwards, and a state
 * folder that is a link.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/ExpectThrows.h"
#include "support/SymbolicLinks.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/launch/LauncherLock.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

// Two launchers that start at once: only one replaces the launcher's files.
TEST(LauncherLockTest, OneHolderAtATimeAndAnIdleFolderKeepsNoTrace) {
    const test::TempDir temp;
    const std::string folder = temp / "launcher";
    std::optional<LauncherLock> first = LauncherLock::TryTake(folder);
    ASSERT_TRUE(first);
    EXPECT_TRUE(FileSystem::FileExists(folder + "/.aw-launcher/lock"));
    // While the lock is held, TryTake answers with an empty result, whereas TakeNow throws with a
    // message for the user.
    EXPECT_FALSE(LauncherLock::TryTake(folder));
    test::ExpectThrows<IoError>([&] { LauncherLock::TakeNow(folder); },
                                folder + ": another launcher is updating the launcher here");

    first->Dispose();
    EXPECT_FALSE(FileSystem::EntryExists(folder + "/.aw-launcher"));
    EXPECT_TRUE(LauncherLock::TryTake(folder));
}

TEST(LauncherLockTest, ALetGoKeepsWhatElseLiesInTheStateFolder) {
    const test::TempDir temp;
    const std::string folder = temp / "launcher";
    FileSystem::CreateDirectories(folder + "/.aw-launcher/1.0.9");
    LauncherLock::TryTake(folder)->Dispose();
    // The state folder goes only when nothing else is in it: here the lock file is gone but 1.0.9
    // keeps the folder alive.
    EXPECT_EQ(FileSystem::ListEntries(folder + "/.aw-launcher"), std::vector<std::string>{"1.0.9"});
}

TEST(LauncherLockTest, TakeWaitsForTheHolderToLetGo) {
    const test::TempDir temp;
    const std::string folder = temp / "launcher";
    std::optional<LauncherLock> held = LauncherLock::TryTake(folder);
    EXPECT_FALSE(LauncherLock::Take(folder, std::chrono::milliseconds(120)));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held->Dispose();
    });
    // The release comes after about 100 ms; the minute is only an upper bound, so a slow machine
    // does not fail the test.
    EXPECT_TRUE(LauncherLock::Take(folder, std::chrono::minutes(1)));
    // The thread uses `held` by reference and must end before `held` does; destroying a joinable
    // std::thread would also terminate the program.
    release.join();
}

TEST(LauncherLockTest, AStateFolderThatIsALinkIsNotFollowed) {
    if (!test::SymbolicLinks::Made()) {
        GTEST_SKIP() << test::SymbolicLinks::kNoneMade;
    }
    const test::TempDir temp;
    const std::string folder = temp / "launcher";
    const std::string elsewhere = temp / "elsewhere";
    FileSystem::CreateDirectories(folder);
    FileSystem::CreateDirectories(elsewhere);
    FileSystem::CreateSymlink(elsewhere, folder + "/.aw-launcher");
    test::ExpectThrows<IoError>(
        [&] { LauncherLock::TryTake(folder); },
        FileSystem::Join(folder, ".aw-launcher") + " is a link, which is not followed");
    EXPECT_TRUE(FileSystem::ListEntries(elsewhere).empty());
}

}  // namespace
}  // namespace aw
