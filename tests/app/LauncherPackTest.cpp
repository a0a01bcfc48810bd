/*
 * Replaces a launcher copy with a build from a local archive and checks both processes involved:
 * the first, which swaps the files and ends, and the restarted one, which runs on after it. PackOf
 * makes the archives with the release builder. What the first process did shows in its exit code
 * and output; what the second did shows in a report file or in output redirected through a shell,
 * and the tests have to wait for either.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/LauncherFixture.h"
#include "support/ProcessProbe.h"
#include "support/ProgramReport.h"
#include "support/ReleaseBuilder.h"
#include "support/ShellRedirect.h"
#include "support/TestPrograms.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/LineEnd.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Lines;
using test::ProgramReport;

// Launcher build archives of a test program and of the launcher itself, put
// in place of the launcher copy by "--install-launcher-pack".
class LauncherPackTest : public test::LauncherFixture {
protected:
    // The archive of a build whose executable is `program`.
    std::string PackOf(const std::string& program, std::string_view name) const {
        // Each name gets a folder of its own, so that a test can build a second pack beside
        // swap_pack_.
        const std::string server = temp_ / std::string(name);
        // The build holds a single file, stored under the launcher's own name whatever `program`
        // is called. 1.0.6 is only the label of the build: the program inside still reports the
        // version compiled into it.
        const test::ReleaseTree tree =
            test::ReleaseBuilder{
                .Releases = {{.Version = "2025.6.1.1", .Files = {{"a", "a"}}}},
                .Platforms = {std::string(BuildSettings::Platform)},
                .Launcher =
                    test::LauncherBuild{.Version = "1.0.6",
                                        .Files = {{test::LauncherName(), test::ReadText(program)}}}}
                .Build(server);
        return tree.PathOf("launcher/1.0.6/" + std::string(BuildSettings::Platform) + ".tar.zst");
    }

    // The start of the report's path; the restarted program's report is read from this path with
    // ".updated" added. Both members are set up anew for each test, from the temp_ of the base
    // class, which exists before them.
    std::string report_ = temp_ / "swap";
    // Its path holds a name from outside the ANSI code page, which reaches the
    // launcher only through the system's own command line.
    std::string swap_pack_ = PackOf(test::TestPrograms::kSwapLauncher, "swap-server \u03A9mega");
};

TEST_F(LauncherPackTest, APackAloneRestartsTheNewBuildForItsVersionAsLocal) {
    // The variable is given to the first launcher only; the report turns up under report_ because
    // the restarted program receives it as well.
    const test::LauncherResult result =
        launcher_.Run({"--install-launcher-pack", swap_pack_}, {{"AW_TEST_SWAP_REPORT", report_}});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Lines(result.Output), std::vector<std::string>{"installed 1 launcher files from " +
                                                             swap_pack_ + "; restarting"});

    // Run returns when the first launcher ends, which may be before the new build has written its
    // report.
    const ProgramReport restarted = ProgramReport::WaitFor(report_ + ".updated");
    // With no arguments left besides the pack, the new build is started with "--version".
    EXPECT_EQ(restarted.Arguments, std::vector<std::string>{"--version"});
    EXPECT_EQ(restarted.Value("AW_LAUNCHER_UPDATED"), "local");
    EXPECT_EQ(restarted.WorkingFolder, launcher_folder_);
    // The replaced launcher went aside, and the new build's start cleared it.
    EXPECT_EQ(restarted.Extra.at("left"), "0");
    // Listed only after the report is there, since the new build does the clearing; before that
    // the replaced file could still show up.
    EXPECT_EQ(FileSystem::ListFiles(launcher_folder_),
              std::vector<std::string>{test::LauncherName()});
}

TEST_F(LauncherPackTest, APackRestartsWithTheOtherArgumentsInTheirOrder) {
    // The pack option stands in the middle to show that it is cut out together with its value,
    // while the arguments on both sides keep their order. "--version" is the caller's own here and
    // must arrive once, not twice.
    const test::LauncherResult result = launcher_.Run(
        {"--root", root_, "--install-launcher-pack", swap_pack_, "--no-start", "--version"},
        {{"AW_TEST_SWAP_REPORT", report_}});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(ProgramReport::WaitFor(report_ + ".updated").Arguments,
              (std::vector<std::string>{"--root", root_, "--no-start", "--version"}));
}

TEST_F(LauncherPackTest, ARestartedLauncherPrintsItsVersion) {
    const std::string pack = PackOf(AW_LAUNCHER_EXECUTABLE, "launcher-server");
    const std::string output = temp_ / "output";
    // Through the system's shell, so that the restarted copy's lines, which
    // come after the first copy has ended, land in a file.
    test::ChildProcess shell(Process::Start(test::ShellRedirect::StartInfo(
        launcher_.StartInfo({"--install-launcher-pack", pack}), output)));
    // This waits for the shell alone; the restarted copy may still be writing.
    ASSERT_TRUE(shell->WaitForExit());
    EXPECT_EQ(shell->ExitCode(), 0);
    // The second line says 1.0.5 although the pack is labelled 1.0.6, because the pack holds the
    // same executable as the copy that installs it.
    const std::string expected = "installed 1 launcher files from " + pack + "; restarting" +
                                 std::string(LineEnd()) + test::SaidVersion("1.0.5") +
                                 std::string(LineEnd());
    // Waits for the exact length, so that the comparison below doesn't read a half-written file.
    // If the length is never reached, the comparison still runs and shows what did arrive.
    EXPECT_TRUE(test::WaitUntil([&] {
        return FileSystem::FileLength(output) == static_cast<std::int64_t>(expected.size());
    }));
    EXPECT_EQ(AsText(FileSystem::ReadAllBytes(output)), expected);
}

TEST_F(LauncherPackTest, APackNeedsALauncherBuild) {
    // The pack is the one that installs in the tests above; what differs is the file name of this
    // launcher, and that is what gets it refused.
    const test::LauncherCopy other(AW_LAUNCHER_EXECUTABLE, temp_ / "other", home_,
                                   test::OtherLauncherName());
    const test::LauncherResult result = other.Run({"--install-launcher-pack", swap_pack_});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(Lines(result.Output),
              std::vector<std::string>{"failed: this is not an installed launcher "
                                       "(AshfenWarden next to its files)"});
}

TEST_F(LauncherPackTest, AMissingOrDamagedPackFailsAndKeepsTheLauncher) {
    const std::string damaged = temp_ / "damaged.tar.zst";
    FileSystem::WriteAllBytes(damaged, AsBytes("not a zstd frame"));
    for (const std::string& pack : {temp_ / "missing.tar.zst", damaged}) {
        const test::LauncherResult result = launcher_.Run({"--install-launcher-pack", pack});
        EXPECT_EQ(result.ExitCode, 1) << pack;
        // An ASSERT, because the next check reads the first line and there may be none.
        ASSERT_EQ(Lines(result.Output).size(), 1u) << result.Output;
        EXPECT_TRUE(Lines(result.Output)[0].starts_with("failed: ")) << result.Output;
        // Asking the version after each failure shows that the old launcher is still in place and
        // still starts. The second pack is tried on the launcher that the first failure left.
        EXPECT_EQ(launcher_.Run({"--version"}).Output,
                  test::SaidVersion("1.0.5") + std::string(LineEnd()));
    }
}

}  // namespace
}  // namespace aw
