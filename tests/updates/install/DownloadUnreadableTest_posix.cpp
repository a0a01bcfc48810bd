/*
 * Runs downloads as the unprivileged user nobody over files that belong to root, as they are left
 * after a run with sudo. Both tests need root: they install and plan as root, then set the owners,
 * and only then drop to nobody for the download. An installed file that cannot be read costs no
 * more than its patch, whereas a staging folder that cannot be cleared stops the download with a
 * message on how to give it back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "DownloadFixture.h"
#include "support/FileSystemUser.h"
#include "support/NobodyChild.h"

namespace aw::test {
namespace {

// The player's thread, for as long as it lives.
struct AsNobody {
    // Pairs with the destructor, which restores root even when the download throws. The checks and
    // the clean-up after it would otherwise run as nobody.
    AsNobody() { FileSystemUser::BecomeNobody(); }
    ~AsNobody() { FileSystemUser::BecomeRoot(); }
    // A copy would bring a second destructor, and the first of the two to run would end the time
    // as nobody too early.
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;
};

TEST_F(DownloadTest, AnInstalledFileThePlayerMayNotReadTakesTheObjectAndSaysWhy) {
    // Only root may give files to another user and switch to one, so the test is skipped for
    // anyone else.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a file of another user takes the administrator's rights to make";
    }
    std::string game = Compressible(150000, 3);
    const std::map<std::string, std::string> old_files = {{"game.bin", game}, {"b.txt", "beta 1"}};
    game.replace(70000, 7, "changed");
    const std::map<std::string, std::string> new_files = {{"game.bin", game}, {"b.txt", "beta 2"}};
    Serve(
        {.Releases = {{.Version = kV1, .Files = old_files}, {.Version = kV2, .Files = new_files}}});
    tree_->Install(client_, kV1);
    // Planned while still root and before the owners change, so the plan counts on patching
    // game.bin and the download has to change course by itself.
    const UpdatePlan plan = CheckOnly();
    // The folder is the player's; a run as root left the game file root's
    // alone.
    ASSERT_EQ(::chmod(temp_.Path().c_str(), 0755), 0);
    ASSERT_EQ(::system(("chown -R nobody:nogroup '" + client_ + "'").c_str()), 0);
    const std::string live = FileSystem::Join(client_, "game.bin");
    // Comes after the recursive chown, which would otherwise hand this file to nobody again. With
    // mode 0600 only its owner, root, may read it.
    ASSERT_EQ(::chown(live.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(live.c_str(), 0600), 0);

    {
        // The inner block limits how long the test is nobody; the checks below it run as root
        // again.
        const AsNobody player;
        Download(plan);
    }

    EXPECT_EQ(Staged(kV2), new_files);
    EXPECT_EQ(Requested("objects/"), std::vector<std::string>{ObjectOf(kV2, "game.bin")});
    EXPECT_EQ(Requested("patches/").size(), 1u) << "b.txt is still patched";
    EXPECT_EQ(installer_->Patched(), 1);
    // The whole line is compared, so the log has to give the file, its full path and the system's
    // reason.
    EXPECT_NE(std::ranges::find(log_, "not patching game.bin (" + live +
                                          ": Permission denied); downloading the whole file"),
              log_.end())
        << ::testing::PrintToString(log_);
}

TEST_F(DownloadTest, AStagingFolderOfAnotherUserIsNamedWithItsOwnerAndTheWayBack) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user takes the administrator's rights to make";
    }
    Serve({.Releases = {{.Version = kV1, .Files = {{"a.txt", "alpha"}}},
                        {.Version = kV2, .Files = {{"a.txt", "beta"}}}}});
    tree_->Install(client_, kV1);
    const UpdatePlan plan = CheckOnly();
    // A run as root left the staging of another release; the rest is the
    // player's.
    const std::string left = FileSystem::Join(Installer::StagingRoot(client_), kV3);
    FileSystem::CreateDirectories(FileSystem::Join(left, "files"));
    FileSystem::WriteAllBytes(FileSystem::Join(left, "files/a.txt"), AsBytes("root's"));
    ASSERT_EQ(::chmod(temp_.Path().c_str(), 0755), 0);
    ASSERT_EQ(::system(("chown -R nobody:nogroup '" + client_ + "'").c_str()), 0);
    // Has to follow the chown of the whole client folder. Removing an entry takes write permission
    // on the folder that holds it, so nobody cannot empty this one, even though the rest is
    // theirs.
    ASSERT_EQ(::system(("chown -R root:root '" + left + "'").c_str()), 0);

    const std::string said = InNobodyChild([&] { Download(plan); });

    // Only the end is compared: the text before it depends on which entry the removal failed at
    // first.
    EXPECT_TRUE(said.ends_with(": Permission denied: " + left +
                               " belongs to the user root, not to nobody (a run with sudo leaves "
                               "such files); give it back with: sudo chown -R nobody \"" +
                               left + "\", then start again"))
        << said;
    EXPECT_TRUE(FileSystem::FileExists(FileSystem::Join(left, "files/a.txt")));
}

}  // namespace
}  // namespace aw::test
