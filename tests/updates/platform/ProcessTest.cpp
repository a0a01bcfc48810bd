#include "updates/platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
        EXPECT_TRUE(child->WaitForExit());
        EXPECT_EQ(child->ExitCode(), 0);
        return ProgramReport::Read(report_);
    }

    // The tree program in a group of its own or not, and the pid of its child.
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

    // A grandchild left over holds the test's output open and would hang
    // whoever reads it.
    void TearDown() override {
        if (grandchild_ != 0 && !test::Ended(grandchild_)) {
            ::kill(grandchild_, SIGKILL);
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

TEST_F(ProcessTest, EnvironmentIsInheritedWithVariablesSetReplacedAndRemoved) {
    const test::ScopedVariable kept("AW_TEST_KEPT", "kept");
    const test::ScopedVariable replaced("AW_TEST_REPLACED", "inherited");
    const test::ScopedVariable removed("AW_TEST_REMOVED", "inherited");
    ProcessStartInfo info = Reporter();
    info.Variables["AW_TEST_REPLACED"] = "new";
    info.Variables["AW_TEST_ADDED"] = "added = with equals";
    info.RemovedVariables = {"AW_TEST_REMOVED", "AW_TEST_NEVER_SET"};

    const ProgramReport report = RunToEnd(info);
    EXPECT_EQ(report.Values("AW_TEST_KEPT"), std::vector<std::string>{"kept"});
    EXPECT_EQ(report.Values("AW_TEST_REPLACED"), std::vector<std::string>{"new"});
    EXPECT_EQ(report.Values("AW_TEST_ADDED"), std::vector<std::string>{"added = with equals"});
    EXPECT_TRUE(report.Values("AW_TEST_REMOVED").empty());
}

TEST_F(ProcessTest, RunsInTheWorkingFolderOrInTheCurrentOne) {
    FileSystem::CreateDirectories(temp_ / "work place");
    ProcessStartInfo info = Reporter();
    info.WorkingFolder = temp_ / "work place";
    EXPECT_EQ(RunToEnd(info).WorkingFolder, std::filesystem::canonical(temp_ / "work place"));

    EXPECT_EQ(RunToEnd(Reporter()).WorkingFolder, std::filesystem::current_path());
}

TEST_F(ProcessTest, RelativeExecutableIsFoundFromTheCurrentFolderNotTheWorkingFolder) {
    ProcessStartInfo info = Reporter();
    info.Executable = std::filesystem::relative(test::TestPrograms::kFakeLauncher).string();
    info.WorkingFolder = temp_.Path();
    EXPECT_EQ(RunToEnd(info).WorkingFolder, std::filesystem::canonical(temp_.Path()));
}

TEST_F(ProcessTest, ChildInheritsNoDescriptorBeyondTheStandardStreams) {
    // Opened the careless way, without close-on-exec.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    const ProgramReport report = RunToEnd(Reporter());
    ::close(leaked);
    for (const int descriptor : report.OpenDescriptors) {
        EXPECT_LE(descriptor, STDERR_FILENO);
    }
}

TEST_F(ProcessTest, NewProcessGroupIsLedByTheChild) {
    ProcessStartInfo info = Reporter();
    info.NewProcessGroup = true;
    const ProgramReport report = RunToEnd(info);
    EXPECT_EQ(report.ProcessGroup, report.Pid);

    EXPECT_EQ(RunToEnd(Reporter()).ProcessGroup, ::getpgrp());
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

    // A limit, so that a wait that stalls fails rather than hangs the suite.
    ASSERT_TRUE(child->WaitForExit({}, 60s));
    EXPECT_EQ(child->ExitCode(), 0);
    EXPECT_EQ(child->StandardOutput().size(), out_chunk.size() * kRounds);
    EXPECT_EQ(child->StandardOutput().find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(child->StandardError().size(), error_chunk.size() * kRounds);
    EXPECT_EQ(child->StandardError().find_first_not_of('e'), std::string::npos);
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

    // The child writes far beyond a pipe's buffer, so it ends only when read.
    ASSERT_TRUE(child->WaitForExit({}, 60s));
    EXPECT_EQ(child->ExitCode(), 0);
    EXPECT_EQ(child->StandardOutput(), "0123456789012345678901234");
    EXPECT_EQ(child->StandardError(), std::string(25, 'e'));
}

TEST_F(ProcessTest, ExitCodeIsNoneOnlyForADeathBySignal) {
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0}, {"3", 3}, {"255", 255}, {"killed", std::nullopt}};
    for (const auto& [exit_code, code] : cases) {
        ChildProcess child(Process::Start(Client("0", exit_code)));
        ASSERT_TRUE(child->WaitForExit()) << exit_code;
        EXPECT_EQ(child->ExitCode(), code) << exit_code;
        EXPECT_TRUE(child->WaitForExit()) << "a second wait sees the same exit";
    }
}

TEST_F(ProcessTest, TimeLimitEndsTheWaitAndLeavesTheChildRunning) {
    ChildProcess child(Process::Start(Client("60000")));
    EXPECT_FALSE(child->WaitForExit({}, 20ms));
    EXPECT_FALSE(test::Ended(child->Pid()));
    EXPECT_EQ(test::ThrownMessage<InvalidOperationError>([&] { (void)child->ExitCode(); }),
              std::string(test::TestPrograms::kFakeClient) + ": the process has not exited");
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

TEST_F(ProcessTest, KillTreeEndsTheWholeGroupWithTheGrandchild) {
    auto [tree, grandchild] = StartTree(true);
    ChildProcess child(std::move(tree));
    ASSERT_FALSE(test::Ended(grandchild));

    child->KillTree();
    ASSERT_TRUE(child->WaitForExit());
    EXPECT_EQ(child->ExitCode(), std::nullopt);
    EXPECT_TRUE(test::WaitUntil([&] { return test::Ended(grandchild); }));
    EXPECT_NO_THROW(child->KillTree()) << "an ended tree is no error";
}

TEST_F(ProcessTest, KillTreeWithoutAGroupOfItsOwnEndsOnlyTheChild) {
    auto [tree, grandchild] = StartTree(false);
    ChildProcess child(std::move(tree));

    // Were the shared group killed, this test would not live to check.
    child->KillTree();
    ASSERT_TRUE(child->WaitForExit());
    EXPECT_FALSE(test::Ended(grandchild));
}

TEST_F(ProcessTest, ReleasedChildIsReapedOnceItEnds) {
    // Still running when released.
    ProcessStartInfo hanging;
    hanging.Executable = test::TestPrograms::kFakeLauncher;
    hanging.Variables["AW_TEST_LAUNCHER_MODE"] = "hang";
    const std::int32_t running = Process::StartDetached(hanging);
    ASSERT_FALSE(test::Ended(running));
    ::kill(running, SIGKILL);
    EXPECT_TRUE(test::WaitUntil([&] { return !test::ProcessState(running); }));

    // Already ended, not yet reaped, when released.
    std::int32_t ended = 0;
    {
        const Process child = Process::Start(Client("0"));
        ended = child.Pid();
        ASSERT_TRUE(test::WaitUntil([&] { return test::ProcessState(ended) == 'Z'; }));
    }
    EXPECT_TRUE(test::WaitUntil([&] { return !test::ProcessState(ended); }));
}

TEST_F(ProcessTest, RefusedStartsThrowTheirErrorKind) {
    const std::string missing = temp_ / "missing";
    const std::string not_executable = temp_ / "data";
    FileSystem::WriteAllBytes(not_executable, {});

    ProcessStartInfo info;
    info.Executable = missing;
    EXPECT_EQ(test::ThrownMessage<FileNotFoundError>([&] { (void)Process::Start(info); }),
              missing + ": No such file or directory");
    info.Executable = not_executable;
    EXPECT_EQ(test::ThrownMessage<AccessDeniedError>([&] { (void)Process::Start(info); }),
              not_executable + ": Permission denied");
    info = Reporter();
    info.WorkingFolder = missing;
    EXPECT_EQ(test::ThrownMessage<FileNotFoundError>([&] { (void)Process::Start(info); }),
              missing + ": No such file or directory");
}

TEST_F(ProcessTest, TextsThatCannotReachTheChildIntactAreRefused) {
    const std::string nul("a\0b", 3);
    const std::string nul_message = "a process's arguments or environment hold a NUL character";
    const std::pair<std::function<void(ProcessStartInfo&)>, std::string> cases[] = {
        {[&](ProcessStartInfo& info) { info.Executable = nul; }, nul_message},
        {[&](ProcessStartInfo& info) {
             info.Arguments = {"fine", nul};
         },
         nul_message},
        {[&](ProcessStartInfo& info) { info.WorkingFolder = nul; }, nul_message},
        {[&](ProcessStartInfo& info) { info.Variables["NAME"] = nul; }, nul_message},
        {[](ProcessStartInfo& info) { info.Variables["A=B"] = "c"; },
         "A=B: not an environment variable name"},
        {[](ProcessStartInfo& info) { info.Variables[""] = "c"; },
         ": not an environment variable name"},
        {[](ProcessStartInfo& info) { info.RemovedVariables = {"A=B"}; },
         "A=B: not an environment variable name"},
    };
    for (const auto& [change, message] : cases) {
        ProcessStartInfo info = Reporter();
        change(info);
        EXPECT_EQ(test::ThrownMessage<InvalidArgumentError>([&] { (void)Process::Start(info); }),
                  message);
    }
    EXPECT_FALSE(FileSystem::FileExists(report_)) << "nothing started";
}

}  // namespace
}  // namespace aw
