#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LauncherFixture.h"
#include "support/ProcessProbe.h"
#include "support/UserShellFolders.h"
#include "updates/launch/RunningClients.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Lines;
using Texts = std::vector<std::string>;

// "--install" and the first plain start of the Windows launcher, which make
// "Ashfen Warden.lnk" on the Desktop and in the Start menu's Programs.
class LauncherInstallTest : public test::LauncherFixture {
protected:
    static std::string Link(const std::string& folder) {
        return FileSystem::Join(folder, "Ashfen Warden.lnk");
    }
    // The lines that say the links under `shortcuts`' Desktop and Programs.
    static Texts LinkLines(const std::string& desktop, const std::string& programs) {
        return {"shortcut: " + Link(desktop), "shortcut: " + Link(programs)};
    }

    // A name from outside the ANSI code page: it reaches the launcher only
    // through the system's own command line.
    std::string shortcuts_ = FileSystem::FullPath(temp_ / "shortcuts \u03A9mega");
    std::string desktop_ = FileSystem::Join(shortcuts_, "Desktop");
    std::string programs_ = FileSystem::Join(shortcuts_, "Programs");
    std::string installed_ = FileSystem::Join(root_, test::LauncherName());
};

TEST_F(LauncherInstallTest, InstallPutsTheLauncherAndItsShortcutsInPlace) {
    const Texts args = {"--install", "--root", root_, "--shortcuts", shortcuts_};
    const test::LauncherResult first = launcher_.Run(args);
    EXPECT_EQ(first.ExitCode, 0) << first.Output << first.Error;
    Texts expected = {root_ + ": no launcher is installed"};
    for (std::string& line : LinkLines(desktop_, programs_)) {
        expected.push_back(std::move(line));
    }
    expected.push_back("installed launcher: " + installed_);
    EXPECT_EQ(Lines(first.Output), expected);
    EXPECT_EQ(FileSystem::ReadAllBytes(installed_), FileSystem::ReadAllBytes(launcher_.Path()));
    EXPECT_TRUE(FileSystem::DirectoryExists(client_));

    // A second run finds this build there (it asks the installed copy) and
    // renews a link that the player removed.
    FileSystem::RemoveFile(Link(programs_));
    const test::LauncherResult second = launcher_.Run(args);
    EXPECT_EQ(second.ExitCode, 0) << second.Output << second.Error;
    expected.front() = root_ + ": this build is installed";
    EXPECT_EQ(Lines(second.Output), expected);
    EXPECT_TRUE(FileSystem::FileExists(Link(programs_)));
}

TEST_F(LauncherInstallTest, InstallFromTheInstalledFolderRenewsTheLinksForItself) {
    const test::LauncherResult result =
        launcher_.Run({"--install", "--root", launcher_folder_, "--shortcuts", shortcuts_});
    EXPECT_EQ(result.ExitCode, 0);
    Texts expected = {launcher_folder_ + ": this is the installed launcher"};
    for (std::string& line : LinkLines(desktop_, programs_)) {
        expected.push_back(std::move(line));
    }
    expected.push_back("installed launcher: " + launcher_.Path());
    EXPECT_EQ(Lines(result.Output), expected);
}

TEST_F(LauncherInstallTest, AFirstPlainStartInstallsForTheUserAndMakesItsLinks) {
    const test::UserShellFolders profile(temp_ / "profile");
    const std::string folder = FileSystem::Join(profile.LocalAppData(), "AshfenWarden");
    const std::string installed = FileSystem::Join(folder, test::LauncherName());
    const test::LauncherResult result = launcher_.Run({});
    EXPECT_EQ(result.ExitCode, 0) << result.Output << result.Error;
    EXPECT_EQ(Lines(result.Output), LinkLines(profile.Desktop(), profile.Programs()));
    EXPECT_EQ(FileSystem::ReadAllBytes(installed), FileSystem::ReadAllBytes(launcher_.Path()));
    EXPECT_TRUE(FileSystem::FileExists(Link(profile.Desktop())));
    EXPECT_TRUE(FileSystem::FileExists(Link(profile.Programs())));
    // The installed copy, started in this one's place, opens its window in a
    // build with one: it ends with the test, so that its folder can go.
    for (const RunningClients::Client& copy : RunningClients::In(folder)) {
        test::Kill(copy.Pid);
    }
}

}  // namespace
}  // namespace aw
