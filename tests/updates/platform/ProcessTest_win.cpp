#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "ProcessCases.h"
#include "support/ChildProcess.h"
#include "support/ProcessProbe.h"
#include "support/ProgramReport.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "support/Throws.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/Process.h"

namespace aw {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ProgramReport;

class ProcessTest : public ::testing::Test {
protected:
    // The fake launcher, reporting to report_ and ending at once with 0.
    ProcessStartInfo Reporter(std::vector<std::string> arguments = {}) const {
        ProcessStartInfo info;
        info.Executable = test::TestPrograms::kFakeLauncher;
        info.Arguments = std::move(arguments);
        info.Variables["AW_TEST_LAUNCHER_REPORT"] = report_;
        return info;
    }

    // The fake client with its orders.
    static ProcessStartInfo Client(std::string wait_ms, std::string exit_code = "0") {
        ProcessStartInfo info;
        info.Executable = test::TestPrograms::kFakeClient;
        info.Variables = {{"AW_TEST_CLIENT_WAIT_MS", std::move(wait_ms)},
                          {"AW_TEST_CLIENT_EXIT", std::move(exit_code)}};
        return info;
    }

    ProgramReport RunToEnd(const ProcessStartInfo& info) const {
        ChildProcess child(Process::Start(info));
        EXPECT_TRUE(child->WaitForExit({}, 60s));
        EXPECT_EQ(child->ExitCode(), 0);
        return ProgramReport::Read(report_);
    }

    // The tree program in a job of its own or not, and the pid of its child.
    std::pair<Process, std::int32_t> StartTree(bool new_group) {
        ProcessStartInfo info;
        info.Executable = test::TestPrograms::kProcessTree;
        info.Variables["AW_TEST_TREE_REPORT"] = report_;
        info.NewProcessGroup = new_group;
        Process tree = Process::Start(info);
        const ProgramReport report = ProgramReport::WaitFor(report_);
        grandchild_ = std::stoi(report.Extra.at("child"));
        return {std::move(tree), grandchild_};
    }

    // A grandchild left over would outlive the test.
    void TearDown() override {
        const HANDLE left = grandchild_ == 0 ? nullptr
                                             : ::OpenProcess(PROCESS_TERMINATE, FALSE,
                                                             static_cast<DWORD>(grandchild_));
        if (left != nullptr) {
            ::TerminateProcess(left, 1);
            ::CloseHandle(left);
        }
    }

    test::TempDir temp_;
    std::string report_ = temp_ / "report";
    std::int32_t grandchild_ = 0;
};

TEST_F(ProcessTest, ArgumentsArriveUnchanged) {
    EXPECT_EQ(RunToEnd(Reporter(test::kArgumentsThatNeedCare)).Arguments,
              test::kArgumentsThatNeedCare);
}

TEST_F(ProcessTest, EnvironmentNamesAreComparedIgnoringCase) {
    const test::ScopedVariable kept("AW_TEST_KEPT", "kept");
    const test::ScopedVariable replaced("AW_TEST_REPLACED", "inherited");
    const test::ScopedVariable removed("AW_TEST_REMOVED", "inherited");
    ProcessStartInfo info = Reporter();
    info.Variables["aw_test_replaced"] = "new";
    info.Variables["AW_TEST_ADDED"] = "added = with equals, ünïcödé";
    info.RemovedVariables = {"Aw_Test_Removed", "AW_TEST_NEVER_SET"};

    const ProgramReport report = RunToEnd(info);
    EXPECT_EQ(report.Values("AW_TEST_KEPT"), std::vector<std::string>{"kept"});
    EXPECT_TRUE(report.Values("AW_TEST_REPLACED").empty()) << "replaced, not duplicated";
    EXPECT_EQ(report.Values("aw_test_replaced"), std::vector<std::string>{"new"});
    EXPECT_EQ(report.Values("AW_TEST_ADDED"),
              std::vector<std::string>{"added = with equals, ünïcödé"});
    EXPECT_TRUE(report.Values("AW_TEST_REMOVED").empty());
}

TEST_F(ProcessTest, RunsInTheWorkingFolderOrInTheCurrentOne) {
    FileSystem::CreateDirectories(temp_ / "work place");
    ProcessStartInfo info = Reporter();
    info.WorkingFolder = temp_ / "work place";
    EXPECT_EQ(RunToEnd(info).WorkingFolder, FileSystem::FullPath(temp_ / "work place"));

    EXPECT_EQ(RunToEnd(Reporter()).WorkingFolder, FileSystem::FullPath("."));
}

TEST_F(ProcessTest, CapturesBothStreamsWhileTheChildWritesMoreThanAPipeHolds) {
    const std::string out_chunk(100, 'o');
    const std::string error_chunk(100, 'e');
    constexpr int kRounds = 20000;  // 2 MB on each stream, far beyond a pipe's buffer
    ProcessStartInfo info;
    info.Executable = test::TestPrograms::kFakeLauncher;
    info.Variables = {{"AW_TEST_LAUNCHER_OUTPUT", out_chunk},
                      {"AW_TEST_LAUNCHER_ERROR", error_chunk},
                      {"AW_TEST_LAUNCHER_REPEAT", std::to_string(kRounds)}};
    info.CaptureOutput = true;
    ChildProcess child(Process::Start(info));

    ASSERT_TRUE(child->WaitForExit({}, 60s));
    EXPECT_EQ(child->ExitCode(), 0);
    EXPECT_EQ(child->StandardOutput(), std::string(out_chunk.size() * kRounds, 'o'));
    EXPECT_EQ(child->StandardError(), std::string(error_chunk.size() * kRounds, 'e'));
}

TEST_F(ProcessTest, CaptureKeepsTheFirstBytesUpToItsLimitAndStillDrainsTheRest) {
    ProcessStartInfo info;
    info.Executable = test::TestPrograms::kFakeLauncher;
    info.Variables = {{"AW_TEST_LAUNCHER_OUTPUT", "0123456789"},
                      {"AW_TEST_LAUNCHER_ERROR", "e"},
                      {"AW_TEST_LAUNCHER_REPEAT", "200000"}};
    info.CaptureOutput = true;
    info.CaptureLimit = 25;
    ChildProcess child(Process::Start(info));

    ASSERT_TRUE(child->WaitForExit({}, 60s));
    EXPECT_EQ(child->ExitCode(), 0);
    EXPECT_EQ(child->StandardOutput(), "0123456789012345678901234");
    EXPECT_EQ(child->StandardError(), std::string(25, 'e'));
}

// Windows has no death by a signal: every ended process has an exit code.
TEST_F(ProcessTest, EveryExitHasItsCode) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"0", 0}, {"3", 3}, {"255", 255}, {"70000", 70000}, {"killed", 3}};
    for (const auto& [exit_code, code] : cases) {
        ChildProcess child(Process::Start(Client("0", exit_code)));
        ASSERT_TRUE(child->WaitForExit({}, 60s)) << exit_code;
        EXPECT_EQ(child->ExitCode(), code) << exit_code;
        EXPECT_TRUE(child->WaitForExit()) << "a second wait sees the same exit";
    }
}

TEST_F(ProcessTest, TimeLimitEndsTheWaitAndLeavesTheChildRunning) {
    ChildProcess child(Process::Start(Client("60000")));
    EXPECT_FALSE(child->WaitForExit({}, 20ms));
    EXPECT_FALSE(test::Ended(child->Pid()));
    EXPECT_EQ(
        test::ThrownMessage<InvalidOperationError>([&] { (void)child->ExitCode(); }),
        FileSystem::FullPath(test::TestPrograms::kFakeClient) + ": the process has not exited");
}

TEST_F(ProcessTest, StopWakesTheWait) {
    ChildProcess child(Process::Start(Client("60000")));
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    EXPECT_FALSE(child->WaitForExit(stop.get_token()));
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_FALSE(child->WaitForExit(stop.get_token())) << "a stopped token ends the wait at once";
    EXPECT_FALSE(test::Ended(child->Pid()));
}

TEST_F(ProcessTest, AnExitThatHasHappenedWinsOverAStopAndTheLimit) {
    Process child = Process::Start(Client("0", "4"));
    ASSERT_TRUE(test::WaitUntil([&] { return test::Ended(child.Pid()); }));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(child.WaitForExit(stop.get_token(), 0ms));
    EXPECT_EQ(child.ExitCode(), 4);
}

TEST_F(ProcessTest, KillTreeEndsTheWholeJobWithTheGrandchild) {
    auto [tree, grandchild] = StartTree(true);
    ChildProcess child(std::move(tree));
    ASSERT_FALSE(test::Ended(grandchild));

    child->KillTree();
    ASSERT_TRUE(child->WaitForExit({}, 60s));
    EXPECT_EQ(child->ExitCode(), 1);
    EXPECT_TRUE(test::WaitUntil([&] { return test::Ended(grandchild); }));
    EXPECT_NO_THROW(child->KillTree()) << "an ended tree is no error";
}

TEST_F(ProcessTest, KillTreeWithoutAJobOfItsOwnEndsOnlyTheChild) {
    auto [tree, grandchild] = StartTree(false);
    ChildProcess child(std::move(tree));

    child->KillTree();
    ASSERT_TRUE(child->WaitForExit({}, 60s));
    EXPECT_FALSE(test::Ended(grandchild));
}

TEST_F(ProcessTest, RefusedStartsThrowTheirErrorKind) {
    const std::string missing = FileSystem::FullPath(temp_ / "missing");
    ProcessStartInfo info;
    info.Executable = missing;
    EXPECT_TRUE(test::ThrownMessage<FileNotFoundError>([&] {
                    (void)Process::Start(info);
                }).starts_with(missing + ": "));
    info = Reporter();
    info.WorkingFolder = missing;
    EXPECT_TRUE(test::ThrownMessage<FileNotFoundError>([&] {
                    (void)Process::Start(info);
                }).starts_with(missing + ": "));
    EXPECT_FALSE(FileSystem::FileExists(report_)) << "nothing started";
}

}  // namespace
}  // namespace aw
