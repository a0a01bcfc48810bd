#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LauncherFixture.h"
#include "support/ProcessProbe.h"
#include "updates/launch/FirstRun.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Lines;

// "--install" and the first plain start, which make the icon and the desktop
// entry under the user's data folder (HOME's).
using LauncherInstallTest = test::LauncherFixture;

TEST_F(LauncherInstallTest, InstallPutsTheLauncherAndItsMenuEntryInPlaceOnce) {
    const std::string shortcuts = temp_ / "shortcuts";
    const std::vector<std::string> args = {"--install", "--root", root_, "--shortcuts", shortcuts};
    const std::string installed = root_ + "/ashfenwarden-launcher";
    const std::string entry = shortcuts + "/applications/ashfenwarden.desktop";
    const std::string icon = shortcuts + "/icons/hicolor/256x256/apps/ashfenwarden.png";

    const test::LauncherResult first = launcher_.Run(args);
    EXPECT_EQ(first.ExitCode, 0);
    EXPECT_EQ(Lines(first.Output), (std::vector<std::string>{root_ + ": no launcher is installed",
                                                             "menu entry: " + entry,
                                                             "installed launcher: " + installed}));
    EXPECT_EQ(FileSystem::ReadAllBytes(installed), FileSystem::ReadAllBytes(launcher_.Path()));
    EXPECT_EQ(AsText(FileSystem::ReadAllBytes(entry)), FirstRun::DesktopEntry(installed, icon));
    EXPECT_TRUE(FileSystem::FileExists(icon));
    EXPECT_FALSE(FileSystem::EntryExists(root_ + "/.aw-launcher/setup"));

    // Back-dated, so that a rewrite would show in the time stamp.
    const timespec day_ago[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), day_ago, 0), 0);
    const auto entry_stamp = std::filesystem::last_write_time(entry);
    FileSystem::RemoveFile(icon);
    const test::LauncherResult second = launcher_.Run(args);
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_EQ(Lines(second.Output),
              (std::vector<std::string>{root_ + ": this build is installed", "menu entry: " + entry,
                                        "installed launcher: " + installed}));
    EXPECT_EQ(std::filesystem::last_write_time(entry), entry_stamp);
    EXPECT_TRUE(FileSystem::FileExists(icon)) << "a second run renews a removed icon";
}

TEST_F(LauncherInstallTest, ALauncherInstalledIntoAChosenFolderStaysThereWhenItsEntryStartsIt) {
    const std::string shortcuts = temp_ / "shortcuts";
    ASSERT_EQ(launcher_.Run({"--install", "--root", root_, "--shortcuts", shortcuts}).ExitCode, 0);
    const std::string entry = shortcuts + "/applications/ashfenwarden.desktop";
    const Bytes entry_text = FileSystem::ReadAllBytes(entry);
    EXPECT_TRUE(FileSystem::DirectoryExists(client_));
    // The same bytes as the installed launcher, in its place.
    const test::LauncherCopy installed(AW_LAUNCHER_EXECUTABLE, root_, home_);

    installed.Run({});

    EXPECT_FALSE(FileSystem::EntryExists(home_ + "/.local/share/ashfenwarden"));
    EXPECT_FALSE(FileSystem::EntryExists(home_ + "/.local/share/applications"));
    EXPECT_EQ(FileSystem::ReadAllBytes(entry), entry_text);
}

TEST_F(LauncherInstallTest, InstallFromTheInstalledFolderRenewsTheEntryForItself) {
    const std::string shortcuts = temp_ / "shortcuts";
    const test::LauncherResult result =
        launcher_.Run({"--install", "--root", temp_ / "launcher", "--shortcuts", shortcuts});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(
        Lines(result.Output),
        (std::vector<std::string>{temp_ / "launcher: this is the installed launcher",
                                  "menu entry: " + shortcuts + "/applications/ashfenwarden.desktop",
                                  "installed launcher: " + launcher_.Path()}));
}

TEST_F(LauncherInstallTest, AFirstPlainStartInstallsForTheUserAndStartsTheInstalledCopy) {
    const std::string share = home_ + "/.local/share";
    const std::string installed = share + "/ashfenwarden/ashfenwarden-launcher";
    const test::LauncherResult result = launcher_.Run({});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Lines(result.Output).front(),
              "menu entry: " + share + "/applications/ashfenwarden.desktop");
    EXPECT_EQ(FileSystem::ReadAllBytes(installed), FileSystem::ReadAllBytes(launcher_.Path()));
    EXPECT_TRUE(FileSystem::FileExists(share + "/icons/hicolor/256x256/apps/ashfenwarden.png"));
}

TEST_F(LauncherInstallTest, AFirstPlainStartIntoAGitCheckoutReportsItAndFails) {
    const std::string target = home_ + "/.local/share/ashfenwarden";
    FileSystem::CreateDirectories(target + "/.git");
    const test::LauncherResult result = launcher_.Run({});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Output, "");
    EXPECT_EQ(result.Error, "Ashfen Warden could not be installed.\n\n" + target +
                                " is a git checkout; the launcher is never installed into one\n");
}

TEST_F(LauncherInstallTest, AFirstPlainStartIntoAPathTheMenuCannotHoldReportsItAndFails) {
    const test::LauncherResult result = launcher_.Run({}, {{"HOME", home_ + "/a\tb"}});
    EXPECT_EQ(result.ExitCode, 1);
    const std::string installed = home_ + "/a\tb/.local/share/ashfenwarden/ashfenwarden-launcher";
    EXPECT_EQ(result.Error, "Ashfen Warden could not be installed.\n\n" + installed +
                                ": a control character in a path\n");
    // The copy it had made went again, with the folders made for it.
    EXPECT_FALSE(FileSystem::EntryExists(home_ + "/a\tb"));
}

// A first start that cannot finish says why and takes away what it made:
// the installed copy, its folders, the icon; the player's own files stay.
TEST_F(LauncherInstallTest, AFirstPlainStartThatFailsLeavesTheUsersFoldersAsTheyWere) {
    struct Row {
        std::string name;
        std::string blocked;  // under the share folder: a file of the player's where a folder is
    };
    const Row rows[] = {{"no-menu-folder", "applications"}, {"no-icon-folder", "icons/hicolor"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A home of its own: the copy that the last row's start started may
        // still be writing its log in the one before.
        const std::string home = temp_ / row.name;
        const std::string share = home + "/.local/share";
        const std::string blocked = share + "/" + row.blocked;
        FileSystem::CreateDirectories(FileSystem::Parent(blocked));
        FileSystem::WriteAllBytes(blocked, AsBytes("mine"));
        const std::vector<std::string> before = FileSystem::ListEntries(share);

        const test::LauncherResult result = launcher_.Run({}, {{"HOME", home}});
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_EQ(result.Output, "");
        EXPECT_TRUE(result.Error.starts_with("Ashfen Warden could not be installed.\n\n" + blocked))
            << result.Error;
        EXPECT_EQ(FileSystem::ListEntries(share), before);
        EXPECT_EQ(AsText(FileSystem::ReadAllBytes(blocked)), "mine");
        EXPECT_FALSE(FileSystem::EntryExists(share + "/ashfenwarden"));

        // Once the way is clear, the next start installs.
        FileSystem::RemoveFile(blocked);
        EXPECT_EQ(launcher_.Run({}, {{"HOME", home}}).ExitCode, 0);
        EXPECT_TRUE(FileSystem::FileExists(share + "/ashfenwarden/ashfenwarden-launcher"));
    }
}

// Two first starts at once (a double-click twice): one installs, the other
// waits for it and takes the installed copy; both end well, and the copy is
// whole and runnable.
TEST_F(LauncherInstallTest, TwoFirstStartsAtOnceLeaveOneWholeInstalledCopy) {
    const std::string installed = home_ + "/.local/share/ashfenwarden/ashfenwarden-launcher";
    std::vector<std::unique_ptr<test::ChildProcess>> starts;
    for (int i = 0; i < 2; ++i) {
        starts.push_back(
            std::make_unique<test::ChildProcess>(Process::Start(launcher_.StartInfo({}))));
    }
    for (const auto& start : starts) {
        ASSERT_TRUE((*start)->WaitForExit({}, std::chrono::minutes(2)));
        EXPECT_EQ((*start)->ExitCode(), 0) << (*start)->StandardError();
    }
    EXPECT_EQ(FileSystem::ReadAllBytes(installed), FileSystem::ReadAllBytes(launcher_.Path()));
    EXPECT_TRUE(FileSystem::IsExecutable(installed));
    EXPECT_EQ(test::LauncherCopy(installed, temp_ / "again", home_).Run({"--version"}).ExitCode, 0);
}

// Menus look for entries under XDG_DATA_HOME when it holds a full path; a
// relative one counts as unset. The launcher itself stays in its folder.
TEST_F(LauncherInstallTest, TheMenuEntryGoesWhereTheDataHomeSays) {
    const std::string data_home = temp_ / "data home";
    const std::pair<std::string, std::string> rows[] = {{data_home, data_home},
                                                        {"relative/share", ""}};
    int index = 0;
    for (const auto& [variable, data] : rows) {
        SCOPED_TRACE(variable);
        const std::string home = temp_ / ("home-" + std::to_string(++index));
        const std::string share = home + "/.local/share";
        const std::string menu = data.empty() ? share : data;
        const test::LauncherResult result =
            launcher_.Run({}, {{"HOME", home}, {"XDG_DATA_HOME", variable}});
        EXPECT_EQ(result.ExitCode, 0) << result.Error;
        EXPECT_EQ(Lines(result.Output).front(),
                  "menu entry: " + menu + "/applications/ashfenwarden.desktop");
        EXPECT_TRUE(FileSystem::FileExists(menu + "/icons/hicolor/256x256/apps/ashfenwarden.png"));
        EXPECT_TRUE(FileSystem::FileExists(share + "/ashfenwarden/ashfenwarden-launcher"));
    }
}

}  // namespace
}  // namespace aw
