#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConsoleFixture.h"
#include "support/FolderLinks.h"
#include "support/FolderSnapshot.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using Lines = std::vector<std::string>;

class ConsoleOwnFoldersTest : public test::ConsoleFixture {};

// The player moved the staging folder, or the backups, to another disk and
// left a link: every run that would change the folder stops with 2 before
// anything changes, and the files where the link leads stay; the next run
// after the link is replaced works.
TEST_F(ConsoleOwnFoldersTest, ALinkInTheStateFolderIsRefusedWithTwo) {
    Publish(1);
    ASSERT_EQ(Run({"--no-start"}).ExitCode, 0);
    Publish(2);
    const std::string mine = temp_ / "mine";
    for (const std::string& place :
         {Installer::StagingRoot(client_), Installer::BackupRoot(client_)}) {
        SCOPED_TRACE(place);
        FileSystem::CreateDirectories(mine + "/photos");
        FileSystem::WriteAllBytes(mine + "/photos/1.jpg", AsBytes("the player's"));
        FileSystem::CreateDirectories(mine + "/2025.1.1.1/files");
        FileSystem::RemoveTree(place);
        if (const auto reason = test::FolderLinks::Make(mine, place)) {
            GTEST_SKIP() << *reason;
        }
        const auto client = test::Snapshot(client_);
        const auto elsewhere = test::Snapshot(mine);
        const std::string refused =
            "update refused: " + place +
            " is a link, which the installer never lists, writes or deletes through: replace it "
            "with what it leads to, or link the whole install folder instead";
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"--check"}, {}}) {
            SCOPED_TRACE(args.empty() ? "an update" : args.front());
            const test::LauncherResult result = Run(args);
            EXPECT_EQ(result.ExitCode, 2);
            EXPECT_EQ(test::Events(result.Output), Lines{refused});
            EXPECT_EQ(test::Snapshot(client_), client);
            EXPECT_EQ(test::Snapshot(mine), elsewhere);
        }
        FileSystem::RemoveFile(place);
    }
    EXPECT_EQ(Run({"--no-start"}).ExitCode, 0);
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV2);
}

}  // namespace
}  // namespace aw
