#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/Headless.h"
#include "support/FakeUpdateServer.h"
#include "support/FileText.h"
#include "support/LauncherFixture.h"
#include "support/ProgramReport.h"
#include "support/ReleaseBuilder.h"
#include "support/TestPrograms.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/LineEnd.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Lines;
using test::ProgramReport;

const std::string kPlatform(BuildSettings::Platform);
const std::string kLauncherBuild = "launcher/1.0.6/" + kPlatform + ".tar.zst";

// A channel that offers launcher 1.0.6, a build made of the swap launcher,
// which reports how it was started.
class LauncherSelfUpdateTest : public test::LauncherFixture {
protected:
    LauncherSelfUpdateTest() {
        tree_.emplace(test::ReleaseBuilder{
            .Releases = {{.Version = "2025.6.1.1", .Files = {{"ashfenwarden", "#!/bin/sh\n"}}}},
            .Platforms = {kPlatform},
            .Launcher =
                test::LauncherBuild{.Version = "1.0.6",
                                    .Files = {{test::LauncherName(),
                                               test::ReadText(test::TestPrograms::kSwapLauncher)}}}}
                          .Build(temp_ / "server"));
        server_.emplace(tree_->Folder());
    }

    std::string BuildSize() const {
        return Headless::Bytes(tree_->Channel().Launcher->Platforms.at(kPlatform).Size);
    }

    std::optional<test::ReleaseTree> tree_;
    std::optional<test::FakeUpdateServer> server_;
    std::string report_ = temp_ / "swap";
};

TEST_F(LauncherSelfUpdateTest, ANewerBuildIsSwappedInAndRestartedWithTheSameArguments) {
    const std::vector<std::string> args = {"--root",       root_,     "--url",
                                           server_->Url(), "--watch", "1"};
    const test::LauncherResult result = launcher_.Run(args, {{"AW_TEST_SWAP_REPORT", report_}});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Lines(result.Output),
              (std::vector<std::string>{"launcher: 1.0.5 -> 1.0.6, " + BuildSize(),
                                        "launcher 1.0.6 is in place; restarting it"}));

    const ProgramReport restarted = ProgramReport::WaitFor(report_ + ".updated");
    EXPECT_EQ(restarted.Arguments, args);
    EXPECT_EQ(restarted.Value("AW_LAUNCHER_UPDATED"), "1.0.6");
    EXPECT_EQ(restarted.Value("AW_LAUNCHER_INSTALLED"), std::nullopt);
    EXPECT_EQ(restarted.WorkingFolder, launcher_folder_);
    // The run ended with the restart: the client was left alone.
    EXPECT_FALSE(FileSystem::EntryExists(client_ + "/.aw/installed.json"));
    // The running build went aside, listed for a later start to delete once
    // it has ended (Windows keeps a running program's file).
    EXPECT_EQ(SelfUpdate::Cleanup(launcher_folder_, "1.0.6"), 0);
    EXPECT_EQ(FileSystem::ListFiles(launcher_folder_),
              std::vector<std::string>{test::LauncherName()});
}

// The restarted build gets each argument as it was given: text outside the
// ANSI code page, spaces, quotation marks and backslashes that Windows' quoting
// rules treat apart, a trailing separator of a full path.
TEST_F(LauncherSelfUpdateTest, TheRestartHandsOnEveryArgumentUnchanged) {
    const std::string root = temp_ / "\u03A9mega \u7070 l'\u00E9t\u00E9" + FileSystem::Separator();
    const std::vector<std::string> args = {
        "--root",       root,      "--url",
        server_->Url(), "--watch", "\\\\share\\\"quoted\\\" \\\\ \u041F\u0435\u043F\u0435\u043B\\"};
    const test::LauncherResult result = launcher_.Run(args, {{"AW_TEST_SWAP_REPORT", report_}});
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    EXPECT_EQ(ProgramReport::WaitFor(report_ + ".updated").Arguments, args);
}

TEST_F(LauncherSelfUpdateTest, NoSelfUpdateLeavesTheLauncherAlone) {
    launcher_.Run({"--root", root_, "--url", server_->Url(), "--no-self-update", "--no-start"});
    EXPECT_TRUE(server_->RequestsFor(kLauncherBuild).empty());
    EXPECT_EQ(launcher_.Run({"--version"}).Output,
              test::SaidVersion("1.0.5") + std::string(LineEnd()));
}

TEST_F(LauncherSelfUpdateTest, ACopyUnderAnotherNameNeverUpdatesItself) {
    const test::LauncherCopy other(AW_LAUNCHER_EXECUTABLE, temp_ / "other", home_,
                                   test::OtherLauncherName());
    other.Run({"--root", root_, "--url", server_->Url(), "--no-start"});
    EXPECT_TRUE(server_->RequestsFor(kLauncherBuild).empty());
}

TEST_F(LauncherSelfUpdateTest, AJustUpdatedLauncherNeverUpdatesAgain) {
    const std::vector<std::string> args = {"--root", root_, "--url", server_->Url(), "--check"};
    const test::LauncherResult local = launcher_.Run(args, {{"AW_LAUNCHER_UPDATED", "local"}});
    EXPECT_EQ(local.ExitCode, 0);
    EXPECT_EQ(Lines(local.Output).front(),
              "this launcher is 1.0.5 after updating to local; not updating again");

    // Updated to its own version: it is the build the channel named, and says
    // nothing about it.
    const test::LauncherResult same = launcher_.Run(args, {{"AW_LAUNCHER_UPDATED", "1.0.5"}});
    EXPECT_EQ(same.ExitCode, 0);
    EXPECT_EQ(Lines(same.Output).front(), "manifest 2025.6.1.1: 1 files");
    EXPECT_TRUE(server_->RequestsFor(kLauncherBuild).empty());
}

}  // namespace
}  // namespace aw
