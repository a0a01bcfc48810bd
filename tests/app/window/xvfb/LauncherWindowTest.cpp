// The launcher executable in window mode on the test's X display: a start
// with --window --root --url installs the release, which launcher.log shows,
// and ends with 0 when Ctrl+C closes the window; a bad --url is told to the
// player and ends with 1.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "support/ChildProcess.h"
#include "support/FakeUpdateServer.h"
#include "support/FileText.h"
#include "support/LauncherCopy.h"
#include "support/ProcessProbe.h"
#include "support/ReleaseBuilder.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {
namespace {

using namespace std::chrono_literals;

class LauncherWindowTest : public ::testing::Test {
protected:
    // The log's lines without their time stamps ("<date> <time> <offset> ").
    std::vector<std::string> LogLines() const {
        const std::string path =
            launcher_.Path().substr(0, launcher_.Path().rfind('/')) + "/launcher.log";
        std::vector<std::string> lines;
        if (!FileSystem::FileExists(path)) {
            return lines;
        }
        for (std::string line : Lines(ReadText(path))) {
            for (int field = 0; field < 3; ++field) {
                line.erase(0, line.find(' ') + 1);
            }
            lines.push_back(line);
        }
        return lines;
    }

    bool Logged(const std::string& wanted) const {
        for (const std::string& line : LogLines()) {
            if (line.starts_with(wanted)) {
                return true;
            }
        }
        return false;
    }

    // Starts the launcher with `args` and waits until its log says `wanted`;
    // then Ctrl+C. Gives the exit code.
    std::optional<std::int32_t> RunUntilLogged(std::vector<std::string> args,
                                               const std::string& wanted) {
        ChildProcess launcher(Process::Start(launcher_.StartInfo(std::move(args))));
        EXPECT_TRUE(WaitUntil([&] { return Logged(wanted); }, 2min)) << wanted;
        ::kill(launcher->Pid(), SIGINT);
        EXPECT_TRUE(launcher->WaitForExit({}, 2min));
        return launcher->ExitCode();
    }

    TempDir temp_;
    LauncherCopy launcher_{AW_LAUNCHER_EXECUTABLE, temp_ / "launcher", temp_ / "home"};
};

TEST_F(LauncherWindowTest, InstallsTheReleaseThroughTheWindow) {
    ReleaseBuilder{.Releases = {{.Version = "2025.6.1.1",
                                 .Files = {{"ashfenwarden", ReadText(TestPrograms::kFakeClient)}},
                                 .Exec = {"ashfenwarden"}}}}
        .Build(temp_ / "server");
    const FakeUpdateServer server(temp_ / "server");
    const std::string root = temp_ / "root";
    EXPECT_EQ(RunUntilLogged({"--window", "--root", root, "--url", server.Url()}, "[Ready] "), 0);
    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front(), "launcher 1.0.5 (linux-x64) started");
    EXPECT_TRUE(Logged("[Checking] Checking for updates \xC2\xB7 " + server.Url()));
    EXPECT_TRUE(Logged("[Ready] Installed 2025.6.1.1 \xC2\xB7 1 added, 0 replaced, 0 removed"));
    EXPECT_EQ(Installer::ReadInstalled(root + "/client")->Version, "2025.6.1.1");
}

// The reason is logged, and shown in a message box that Ctrl+C closes.
TEST_F(LauncherWindowTest, ABadUrlEndsWithOne) {
    EXPECT_EQ(RunUntilLogged({"--window", "--root", temp_ / "root", "--url", "nope"},
                             "--url nope: not an absolute http(s) URL"),
              1);
    EXPECT_FALSE(FileSystem::DirectoryExists(temp_ / "root"));
}

}  // namespace
}  // namespace aw::test
