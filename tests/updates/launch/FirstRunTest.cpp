/*
 * Tests the parts of FirstRun that deal with files: the names that make up a launcher, the
 * comparison of two folders, the check of a target folder, and Install itself. The install tests
 * copy from a download folder to an install folder and then look at the disk: the new launcher in
 * place, the previous one set aside and listed, and no staging folder left. The refusal tests show
 * that the checks come before the first write, so a refused install leaves no launcher behind.
 */
#include "updates/launch/FirstRun.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/ExpectThrows.h"
#include "support/FileModes.h"
#include "support/FileText.h"
#include "support/FolderLinks.h"
#include "support/FolderSnapshot.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::ExpectThrows;

// The whole list is compared and not just its first name, so a file added to either platform's
// list has to be added here too.
TEST(FirstRunTest, LauncherFilesStartWithTheExecutable) {
    const auto windows = FirstRun::LauncherFiles("win-x64");
    EXPECT_EQ(std::vector<std::string_view>(windows.begin(), windows.end()),
              std::vector<std::string_view>{"AshfenWarden.exe"});
    const auto linux = FirstRun::LauncherFiles("linux-x64");
    EXPECT_EQ(std::vector<std::string_view>(linux.begin(), linux.end()),
              std::vector<std::string_view>{"ashfenwarden-launcher"});
}

// The comparison works on the path text, and the folders need not exist. "/games/./x/../Ashfen//"
// loses the ".", the "x/.." pair and the slashes at its end, which leaves "/games/Ashfen". A
// relative name is taken from the current folder. A longer name with the same beginning and a
// parent folder are both different folders.
TEST(FirstRunTest, SameFolderIgnoresCaseATrailingSeparatorAndTheWayThere) {
    const std::string current = std::filesystem::current_path().string();
    const struct {
        std::string a;
        std::string b;
        bool same;
    } cases[] = {
        {"/games/Ashfen", "/games/Ashfen", true},
        {"/games/Ashfen", "/GAMES/ashfen", true},
        {"/games/Ashfen/", "/games/Ashfen", true},
        {"/games/./x/../Ashfen//", "/games/Ashfen", true},
        {"Ashfen", current + "/ashfen", true},
        {"/games/Ashfen", "/games/Ashfen2", false},
        {"/games/Ashfen", "/games", false},
        {"/", "/", true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(FirstRun::SameFolder(test.a, test.b), test.same) << test.a << " | " << test.b;
    }
}

TEST(FirstRunTest, ProblemRefusesGitCheckoutsAndFiles) {
    const test::TempDir temp;
    const auto git_folder = [](const std::string& target) {
        FileSystem::CreateDirectories(target + "/.git");
    };
    // In a linked worktree or a submodule ".git" is a file that points elsewhere, so the check
    // must not look for a folder alone.
    const auto git_file = [](const std::string& target) {
        FileSystem::CreateDirectories(target);
        FileSystem::WriteAllBytes(target + "/.git", AsBytes("gitdir: elsewhere"));
    };
    // A checkout in the client folder inside the target refuses the target as well, and the
    // message then names the target, not the client folder.
    const auto client_git = [](const std::string& target) {
        FileSystem::CreateDirectories(target + "/client/.git");
    };
    const auto file = [](const std::string& target) {
        FileSystem::WriteAllBytes(target, AsBytes("x"));
    };
    const auto clean = [](const std::string& target) {
        FileSystem::CreateDirectories(target + "/client");
    };
    // Makes nothing: a target that does not exist yet is no problem, as a first install creates
    // it.
    const auto missing = [](const std::string&) {};
    const std::string git = " is a git checkout; the launcher is never installed into one";
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        std::optional<std::string> problem;
    } cases[] = {
        {"git-folder", git_folder, git}, {"git-file", git_file, git},
        {"client-git", client_git, git}, {"file", file, " is a file"},
        {"clean", clean, std::nullopt},  {"missing", missing, std::nullopt},
    };
    for (const auto& test : cases) {
        const std::string target = temp / test.name;
        test.make(target);
        // The table holds the end of each message, and the target's path goes in front. An empty
        // optional stays empty, meaning that the folder may be used.
        const std::optional<std::string> expected =
            test.problem ? std::optional(target + *test.problem) : std::nullopt;
        EXPECT_EQ(FirstRun::Problem(target), expected) << test.name;
    }
}

// A download folder holding a launcher build, and an install folder.
class FirstRunInstallTest : public ::testing::Test {
protected:
    // The download holds the linux-x64 launcher alone, so asking for win-x64 from the same folder
    // is an incomplete download.
    FirstRunInstallTest() {
        FileSystem::CreateDirectories(source_);
        FileSystem::WriteAllBytes(source_ + "/ashfenwarden-launcher", AsBytes("this build"));
    }

    std::string Read(std::string_view relative) const {
        return test::ReadText(target_ + "/" + std::string(relative));
    }

    test::TempDir temp_;
    std::string source_ = temp_ / "download";
    std::string target_ = temp_ / "installed";
};

TEST_F(FirstRunInstallTest, InstallsIntoAFreshFolderAndLeavesNoStaging) {
    // The target does not exist at this point. Install creates it and returns the full native path
    // of the installed executable, ready to be started.
    const std::string installed = FirstRun::Install(source_, target_, "linux-x64");
    EXPECT_EQ(installed, FileSystem::Join(test::NativePath(target_), "ashfenwarden-launcher"));
    EXPECT_EQ(Read("ashfenwarden-launcher"), "this build");
    EXPECT_TRUE(test::FileModes::ExecutableByAll(installed));
    EXPECT_FALSE(FileSystem::EntryExists(target_ + "/.aw-launcher/setup"));
    EXPECT_TRUE(FileSystem::FileExists(source_ + "/ashfenwarden-launcher")) << "copied, not moved";
}

TEST_F(FirstRunInstallTest, InstalledLauncherGoesAsideAndAStaleStagingFolderIsDropped) {
    // Stands for an install that was interrupted: its staging folder is still there with a file
    // that belongs to no current build. That file must not be carried into the install folder
    // along with the new launcher.
    FileSystem::CreateDirectories(target_ + "/.aw-launcher/setup");
    FileSystem::WriteAllBytes(target_ + "/.aw-launcher/setup/stale.so", AsBytes("stale"));
    FileSystem::WriteAllBytes(target_ + "/ashfenwarden-launcher", AsBytes("installed build"));

    FirstRun::Install(source_, target_, "linux-x64");
    EXPECT_EQ(Read("ashfenwarden-launcher"), "this build");
    // The previous launcher keeps its content under the name with ".old" added, and aside.txt
    // holds that name on a line of its own, relative to the install folder.
    EXPECT_EQ(Read("ashfenwarden-launcher.old"), "installed build");
    EXPECT_EQ(Read(".aw-launcher/aside.txt"), "ashfenwarden-launcher.old\n");
    EXPECT_FALSE(FileSystem::EntryExists(target_ + "/stale.so"));
    EXPECT_FALSE(FileSystem::EntryExists(target_ + "/.aw-launcher/setup"));
}

TEST_F(FirstRunInstallTest, IncompleteDownloadOrRefusedFolderWritesNothing) {
    ExpectThrows<InvalidDataError>(
        [&] { FirstRun::Install(source_, target_, "win-x64"); },
        "AshfenWarden.exe missing next to the launcher: unpack the whole download first");
    EXPECT_EQ(FirstRun::Missing(source_, "win-x64"), std::vector<std::string>{"AshfenWarden.exe"});
    EXPECT_TRUE(FirstRun::Missing(source_, "linux-x64").empty());
    // Missing files are found before anything is created, so not even the install folder exists
    // after the failure.
    EXPECT_FALSE(FileSystem::EntryExists(target_));

    // This time the platform matches the download, so the refusal can come only from the checkout
    // in the target.
    FileSystem::CreateDirectories(target_ + "/client/.git");
    ExpectThrows<InvalidOperationError>(
        [&] { FirstRun::Install(source_, target_, "linux-x64"); },
        target_ + " is a git checkout; the launcher is never installed into one");
    EXPECT_FALSE(FileSystem::EntryExists(target_ + "/.aw-launcher"));
    EXPECT_FALSE(FileSystem::EntryExists(target_ + "/ashfenwarden-launcher"));
}

TEST_F(FirstRunInstallTest, ALinkAtTheStateFolderIsRefusedBeforeAnythingIsWritten) {
    // The linked folder has a "setup" folder of its own, the name Install uses for staging.
    // Clearing a stale staging folder through the link would therefore delete keep.txt.
    const std::string mine = temp_ / "mine";
    FileSystem::CreateDirectories(mine + "/setup");
    FileSystem::WriteAllBytes(mine + "/setup/keep.txt", AsBytes("the player's"));
    FileSystem::CreateDirectories(target_);
    const std::string place = FileSystem::Join(target_, ".aw-launcher");
    // Make returns a reason when the link could not be created; without the link there is nothing
    // to test.
    if (const auto reason = test::FolderLinks::Make(mine, place)) {
        GTEST_SKIP() << *reason;
    }
    const auto before = test::Snapshot(mine);

    ExpectThrows<UpdateRefusedException>(
        [&] { FirstRun::Install(source_, target_, "linux-x64"); },
        place +
            " is a link, which the launcher never lists, writes or deletes through: replace "
            "it with what it leads to, or link the whole launcher folder instead");

    // The same content before and after shows that nothing was written or deleted through the
    // link, and the next check that the launcher was not copied beside it either.
    EXPECT_EQ(test::Snapshot(mine), before);
    EXPECT_FALSE(FileSystem::EntryExists(target_ + "/ashfenwarden-launcher"));
}

}  // namespace
}  // namespace aw
