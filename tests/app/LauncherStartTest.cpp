#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Headless.h"
#include "support/LauncherFixture.h"
#include "support/ProcessProbe.h"
#include "updates/base/BuildSettings.h"
#include "updates/launch/FirstRun.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Lines;

class LauncherStartTest : public test::LauncherFixture {
protected:
    std::string usage_ = Headless::Usage() + "\n";
};

TEST_F(LauncherStartTest, ABadCommandLineSaysWhyAndGivesTheUsageTextAndOneUnlessHelpComesFirst) {
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Error;
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--help", "--check"}, 0, ""},
        {{"--check", "--help"}, 1, "\"--help\": asks for help only as the first argument\n"},
        {{"--check", "-h"}, 1, "\"-h\": asks for help only as the first argument\n"},
        {{"--root"}, 1, "\"--root\": needs a value\n"},
        {{"--check", "--root"}, 1, "\"--root\": needs a value\n"},
        {{"--x=y"}, 1, "\"--x=y\": unknown option\n"},
        {{"--root=/games"},
         1,
         "\"--root=/games\": give the value as the next argument, after a space\n"},
        {{"update"}, 1, "\"update\": not an option; options start with --\n"},
    };
    for (const auto& [args, code, error] : cases) {
        const test::LauncherResult result = launcher_.Run(args);
        EXPECT_EQ(result.ExitCode, code) << args.back();
        EXPECT_EQ(result.Error, error) << args.back();
        EXPECT_EQ(result.Output, usage_) << args.back();
    }
}

TEST_F(LauncherStartTest, VersionPrintsOnlyTheVersionWhateverElseIsAsked) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"},
          {"--install", "--version", "--url", "ftp://nowhere/", "--rollback"}}) {
        const test::LauncherResult result = launcher_.Run(args);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Output, test::SaidVersion(BuildSettings::LauncherVersion) + "\n");
    }
}

TEST_F(LauncherStartTest, AnEmptyRootFailsWithOneAndSaysSo) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--root", "", "--check"}, {"--install", "--root", ""}}) {
        const test::LauncherResult result = launcher_.Run(args);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_EQ(Lines(result.Output),
                  std::vector<std::string>{"failed: --root \"\": the install folder is empty"});
    }
    EXPECT_EQ(launcher_.Run({"--version", "--root", ""}).ExitCode, 0);
}

TEST_F(LauncherStartTest, ABadUrlFailsWithOne) {
    const test::LauncherResult result =
        launcher_.Run({"--root", root_, "--url", "ftp://127.0.0.1/updates/"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(Lines(result.Output),
              std::vector<std::string>{"failed: --url ftp://127.0.0.1/updates/: not an "
                                       "absolute http(s) URL"});
}

TEST_F(LauncherStartTest, InstallPutsTheLauncherAndItsMenuEntryInPlaceOnce) {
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

TEST_F(LauncherStartTest, ALauncherInstalledIntoAChosenFolderStaysThereWhenItsEntryStartsIt) {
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

TEST_F(LauncherStartTest, InstallFromTheInstalledFolderRenewsTheEntryForItself) {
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

TEST_F(LauncherStartTest, InstallNeedsALauncherBuild) {
    const test::LauncherCopy other(AW_LAUNCHER_EXECUTABLE, temp_ / "other", home_, "awl");
    const test::LauncherResult result = other.Run({"--install", "--root", root_});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(Lines(result.Output),
              std::vector<std::string>{"failed: this is not a launcher build "
                                       "(ashfenwarden-launcher next to its files)"});
    EXPECT_FALSE(FileSystem::EntryExists(root_));
}

TEST_F(LauncherStartTest, InstallIntoAGitCheckoutFails) {
    FileSystem::CreateDirectories(root_ + "/.git");
    const test::LauncherResult result = launcher_.Run({"--install", "--root", root_});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(Lines(result.Output),
              std::vector<std::string>{"failed: " + root_ +
                                       " is a git checkout; the launcher is never installed "
                                       "into one"});
}

TEST_F(LauncherStartTest, AFirstPlainStartInstallsForTheUserAndStartsTheInstalledCopy) {
    const std::string share = home_ + "/.local/share";
    const std::string installed = share + "/ashfenwarden/ashfenwarden-launcher";
    const test::LauncherResult result = launcher_.Run({});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Lines(result.Output).front(),
              "menu entry: " + share + "/applications/ashfenwarden.desktop");
    EXPECT_EQ(FileSystem::ReadAllBytes(installed), FileSystem::ReadAllBytes(launcher_.Path()));
    EXPECT_TRUE(FileSystem::FileExists(share + "/icons/hicolor/256x256/apps/ashfenwarden.png"));
}

TEST_F(LauncherStartTest, AFirstPlainStartIntoAGitCheckoutReportsItAndFails) {
    const std::string target = home_ + "/.local/share/ashfenwarden";
    FileSystem::CreateDirectories(target + "/.git");
    const test::LauncherResult result = launcher_.Run({});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Output, "");
    EXPECT_EQ(result.Error, "Ashfen Warden could not be installed.\n\n" + target +
                                " is a git checkout; the launcher is never installed into one\n");
}

TEST_F(LauncherStartTest, AFirstPlainStartIntoAPathTheMenuCannotHoldReportsItAndFails) {
    const test::LauncherResult result = launcher_.Run({}, {{"HOME", home_ + "/a\tb"}});
    EXPECT_EQ(result.ExitCode, 1);
    const std::string installed = home_ + "/a\tb/.local/share/ashfenwarden/ashfenwarden-launcher";
    EXPECT_EQ(result.Error, "Ashfen Warden could not be installed.\n\n" + installed +
                                ": a control character in a path\n");
}

TEST_F(LauncherStartTest, ALauncherBuildClearsAPreviousBuildsLeftoversAtItsStart) {
    const test::LauncherCopy other(AW_LAUNCHER_EXECUTABLE, temp_ / "other", home_, "awl");
    // Only a launcher build cleans up after itself.
    const std::pair<const test::LauncherCopy*, bool> cases[] = {{&launcher_, true},
                                                                {&other, false}};
    for (const auto& [copy, cleaned] : cases) {
        const std::string folder = FileSystem::Parent(copy->Path());
        FileSystem::CreateDirectories(folder + "/.aw-launcher/1.0.4/files");
        FileSystem::WriteAllBytes(folder + "/.aw-launcher/aside.txt",
                                  AsBytes("ashfenwarden-launcher.old\n"));
        FileSystem::WriteAllBytes(folder + "/ashfenwarden-launcher.old", AsBytes("old build"));
        EXPECT_EQ(copy->Run({"--version"}).ExitCode, 0);
        EXPECT_EQ(FileSystem::EntryExists(folder + "/ashfenwarden-launcher.old"), !cleaned);
        EXPECT_EQ(FileSystem::EntryExists(folder + "/.aw-launcher"), !cleaned);
    }
}

}  // namespace
}  // namespace aw
