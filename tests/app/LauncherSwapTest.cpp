#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/Headless.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/LauncherFixture.h"
#include "support/LauncherServer.h"
#include "support/ProgramReport.h"
#include "support/TestPrograms.h"
#include "updates/base/LineEnd.h"
#include "updates/launch/LauncherLock.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Lines;
using test::ProgramReport;

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
}

using SwapServer = test::LauncherServer;

class LauncherSwapTest : public test::LauncherFixture {
protected:
    std::string swap_ = test::ReadText(test::TestPrograms::kSwapLauncher);
    std::string built_ = test::ReadText(AW_LAUNCHER_EXECUTABLE);
};

// The restarted launcher works in its own folder: each path the caller gave
// relative to its own folder reaches it as the same place.
TEST_F(LauncherSwapTest, RelativePathsReachTheRestartAsTheSameFolders) {
    const SwapServer server(temp_ / "server", swap_);
    const std::string work = FileSystem::FullPath(temp_ / "work");
    FileSystem::CreateDirectories(work);
    const std::string full = temp_ / "full";
    struct Row {
        std::string option;
        std::string value;
        std::string passed;
    };
    const Row rows[] = {{"--root", "game", FileSystem::Join(work, "game")},
                        {"--root", full, full},
                        {"--shortcuts", "menu", FileSystem::Join(work, "menu")}};
    int index = 0;
    for (const Row& row : rows) {
        const std::string folder = temp_ / ("launcher-" + std::to_string(++index));
        const test::LauncherCopy copy(AW_LAUNCHER_EXECUTABLE, folder, home_);
        const std::string report = temp_ / ("report-" + std::to_string(index));
        const std::vector<std::string> args = {"--url", server.Url(), row.option, row.value,
                                               "--no-start"};
        const test::LauncherResult result =
            copy.RunIn(work, args, {{"AW_TEST_SWAP_REPORT", report}});
        EXPECT_EQ(result.ExitCode, 0) << result.Output;
        const ProgramReport restarted = ProgramReport::WaitFor(report + ".updated");
        EXPECT_EQ(restarted.Arguments, (std::vector<std::string>{"--url", server.Url(), row.option,
                                                                 row.passed, "--no-start"}));
        EXPECT_EQ(restarted.WorkingFolder, FileSystem::FullPath(folder));
        EXPECT_FALSE(FileSystem::EntryExists(FileSystem::Join(folder, row.value)));
    }
}

// A repair done before the launcher's own update is not done again by the
// restarted launcher, which gets the other options.
TEST_F(LauncherSwapTest, ARepairIsNotRepeatedByTheRestart) {
    const SwapServer server(temp_ / "server", swap_);
    FileSystem::WriteAllBytes(FileSystem::Join(launcher_folder_, "launcher.json"),
                              AsBytes("{\"installFolder\": \"" + root_ + "\"}"));
    const test::LauncherResult install =
        launcher_.Run({"--url", server.Url(), "--no-self-update", "--no-start"});
    ASSERT_EQ(install.ExitCode, 0) << install.Output;

    const test::LauncherResult result = launcher_.Run({"--repair", "--url", server.Url()},
                                                      {{"AW_TEST_SWAP_REPORT", temp_ / "report"}});
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    const std::vector<std::string> lines = Lines(result.Output);
    EXPECT_TRUE(Holds(lines, "every file matches the release")) << result.Output;
    EXPECT_TRUE(Holds(lines, "launcher 1.0.6 is in place; restarting it")) << result.Output;
    EXPECT_EQ(ProgramReport::WaitFor(temp_ / "report.updated").Arguments,
              (std::vector<std::string>{"--url", server.Url()}));
}

// A launcher update that cannot be done leaves the running launcher as it
// was, says why, and the run goes on with the client's update.
TEST_F(LauncherSwapTest, ASwapThatCannotBeDoneLeavesTheLauncherAndUpdatesTheClient) {
    struct Row {
        std::string name;
        std::string program;
        bool held;
        std::string line;
    };
    const Row rows[] = {
        {"a build that cannot start", "no program at all\n", false,
         "launcher update failed: launcher 1.0.6 does not start here (it did not say its "
         "version); the running launcher stays"},
        {"another launcher swapping", swap_, true, ""},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder =
            FileSystem::FullPath(temp_ / ("launcher-" + std::to_string(++index)));
        const std::string root = temp_ / ("root-" + std::to_string(index));
        const SwapServer server(temp_ / ("server-" + std::to_string(index)), row.program);
        const test::LauncherCopy copy(AW_LAUNCHER_EXECUTABLE, folder, home_);
        std::optional<LauncherLock> other;
        if (row.held) {
            other = LauncherLock::TryTake(folder);
        }
        const std::string line = row.held
                                     ? "launcher: another launcher is updating the launcher in " +
                                           folder + "; going on without its update"
                                     : row.line;

        const test::LauncherResult result =
            copy.Run({"--root", root, "--url", server.Url(), "--no-start"});
        EXPECT_EQ(result.ExitCode, 0) << result.Output;
        const std::vector<std::string> lines = Lines(result.Output);
        EXPECT_TRUE(Holds(lines, line)) << result.Output;
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().starts_with("installed 2025.6.1.1")) << lines.back();
        EXPECT_EQ(test::ReadText(copy.Path()), built_);
        EXPECT_EQ(FileSystem::ListFiles(folder), std::vector<std::string>{test::LauncherName()});
        other.reset();
        // The next start works, and nothing of the refused build runs.
        EXPECT_EQ(copy.Run({"--version"}).Output,
                  test::SaidVersion("1.0.5") + std::string(LineEnd()));
    }
}

// Two launchers of one folder that start at once: one swaps the new build
// in, the other goes on without it or swaps after it; neither fails or
// blames the build, and the launcher left is the new build, whole and
// runnable.
TEST_F(LauncherSwapTest, TwoLaunchersAtOnceLeaveOneWholeNewBuild) {
    const SwapServer server(temp_ / "server", swap_);
    std::vector<std::unique_ptr<test::ChildProcess>> runs;
    for (const char* name : {"a", "b"}) {
        runs.push_back(std::make_unique<test::ChildProcess>(Process::Start(
            launcher_.StartInfo({"--root", temp_ / name, "--url", server.Url(), "--no-start"},
                                {{"AW_TEST_SWAP_REPORT", temp_ / name}}))));
    }
    for (const auto& run : runs) {
        ASSERT_TRUE((*run)->WaitForExit({}, std::chrono::minutes(2)));
        EXPECT_EQ((*run)->ExitCode(), 0) << (*run)->StandardOutput();
        // One that starts after the swap runs the replaced file, which has
        // lost its name: no launcher build any more, it just goes on.
        for (const std::string& line : Lines((*run)->StandardOutput())) {
            EXPECT_FALSE(line.starts_with("launcher update failed") || line.starts_with("failed") ||
                         line.find("does not match") != std::string::npos)
                << line;
        }
    }
    EXPECT_EQ(test::ReadText(launcher_.Path()), swap_);
    if (FileSystem::HasExecutableBits()) {
        EXPECT_TRUE(FileSystem::IsExecutable(launcher_.Path()));
    }
}

}  // namespace
}  // namespace aw
