/*
 * Starts small helper programs and checks argument passing, output capture, limited and stopped
 * waits, the killing of process trees, and the refusal of texts that cannot be passed on. The
 * fixture prepares the start settings, which a test adjusts before starting. The reporting helper
 * writes what it received to report_, which is read once it has ended. Several tests use a client
 * told to run for a minute, so that a wait returning early can only come from its limit or a stop.
 */
#include "updates/platform/Process.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "ProcessFixture.h"
#include "support/Throws.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

// What processes do alike on every platform; ProcessTest_posix.cpp and
// ProcessTest_win.cpp hold what each does its own way. A process group is a
// job object on Windows.
namespace aw {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ProcessTest;
using test::ProgramReport;

TEST_F(ProcessTest, ArgumentsArriveUnchanged) {
    const std::vector<std::string> arguments = {
        "plain",     "with space",   "with \"double\" quotes", "'single'", "",          "back\\",
        "a\\\"b",    "$HOME `id` *", "semi;colon|pipe>x",      "\t tab ",  "new\nline", "ünïcödé ✓",
        "--version",
    };
    // Whole lists are compared, so the empty argument has to arrive as an entry of its own, and
    // nothing may be split or joined.
    EXPECT_EQ(RunToEnd(Reporter(arguments)).Arguments, arguments);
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
    // Both pipes have to be read side by side. Reading one to its end first would leave the child
    // blocked on the other, full one, and neither side would go on.
    info.CaptureOutput = true;
    ChildProcess child(Process::Start(info));

    // A limit, so that a wait that stalls fails rather than hangs the suite.
    ASSERT_TRUE(child->WaitForExit({}, 60s));
    EXPECT_EQ(child->ExitCode(), 0);
    EXPECT_EQ(child->StandardOutput().size(), out_chunk.size() * kRounds);
    // Together with the size, this shows that no byte was lost and that nothing from the other
    // stream got mixed in.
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
    // Counts for each stream by itself: standard output keeps two full rounds of ten digits and
    // five of the third, standard error the first 25 of its 200000 single bytes.
    info.CaptureLimit = 25;
    ChildProcess child(Process::Start(info));

    // The child writes far beyond a pipe's buffer, so it ends only when read.
    ASSERT_TRUE(child->WaitForExit({}, 60s));
    EXPECT_EQ(child->ExitCode(), 0);
    EXPECT_EQ(child->StandardOutput(), "0123456789012345678901234");
    EXPECT_EQ(child->StandardError(), std::string(25, 'e'));
}

TEST_F(ProcessTest, TimeLimitEndsTheWaitAndLeavesTheChildRunning) {
    ChildProcess child(Process::Start(Client("60000")));
    // The empty token can never be stopped, which leaves the limit as the one reason to give up on
    // a child that runs for a minute.
    EXPECT_FALSE(child->WaitForExit({}, 20ms));
    EXPECT_FALSE(test::Ended(child->Pid()));
    EXPECT_EQ(
        test::ThrownMessage<InvalidOperationError>([&] { (void)child->ExitCode(); }),
        FileSystem::FullPath(test::TestPrograms::kFakeClient) + ": the process has not exited");
}

TEST_F(ProcessTest, StopWakesTheWait) {
    ChildProcess child(Process::Start(Client("60000")));
    std::stop_source stop;
    // Joined when it goes out of scope, before the stop source it refers to, which is declared
    // above it.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    // No limit is passed, so false can only mean that the stop woke the wait.
    EXPECT_FALSE(child->WaitForExit(stop.get_token()));
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_FALSE(child->WaitForExit(stop.get_token())) << "a stopped token ends the wait at once";
    EXPECT_FALSE(test::Ended(child->Pid()));
}

TEST_F(ProcessTest, AnExitThatHasHappenedWinsOverAStopAndTheLimit) {
    Process child = Process::Start(Client("0", "4"));
    // Polls from outside instead of calling WaitForExit, so the exit has happened but the object
    // has not been asked about it yet.
    ASSERT_TRUE(test::WaitUntil([&] { return test::Ended(child.Pid()); }));
    std::stop_source stop;
    stop.request_stop();
    // The stopped token and the zero limit would each give false if they were looked at before the
    // exit.
    EXPECT_TRUE(child.WaitForExit(stop.get_token(), 0ms));
    EXPECT_EQ(child.ExitCode(), 4);
}

TEST_F(ProcessTest, KillTreeEndsTheWholeGroupWithTheGrandchild) {
    auto [tree, grandchild] = StartTree(true);
    ChildProcess child(std::move(tree));
    ASSERT_FALSE(test::Ended(grandchild));

    child->KillTree();
    ASSERT_TRUE(child->WaitForExit());
    // Holds for an exit code of none too, as after a death by signal on POSIX, because none
    // compares unequal to 0.
    EXPECT_NE(child->ExitCode(), 0);
    // WaitForExit covers the direct child alone, so the grandchild's end is polled for separately.
    EXPECT_TRUE(test::WaitUntil([&] { return test::Ended(grandchild); }));
    EXPECT_NO_THROW(child->KillTree()) << "an ended tree is no error";
}

TEST_F(ProcessTest, KillTreeWithoutAGroupOfItsOwnEndsOnlyTheChild) {
    auto [tree, grandchild] = StartTree(false);
    ChildProcess child(std::move(tree));

    // Were the shared group killed, this test would not live to check.
    child->KillTree();
    ASSERT_TRUE(child->WaitForExit());
    // Survives on purpose; the fixture's TearDown kills it afterwards.
    EXPECT_FALSE(test::Ended(grandchild));
}

TEST_F(ProcessTest, TextsThatCannotReachTheChildIntactAreRefused) {
    // The length is needed: built from the bare literal, the string would stop at the NUL and hold
    // just "a".
    const std::string nul("a\0b", 3);
    const std::string nul_message = "a process's arguments or environment hold a NUL character";
    const std::pair<std::function<void(ProcessStartInfo&)>, std::string> cases[] = {
        {[&](ProcessStartInfo& info) { info.Executable = nul; }, nul_message},
        {[&](ProcessStartInfo& info) {
             // The bad text comes second, so checking the first argument alone would not be
             // enough.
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
        // Fresh settings for each row, so that exactly one thing is wrong and the message can be
        // tied to it.
        ProcessStartInfo info = Reporter();
        change(info);
        EXPECT_EQ(test::ThrownMessage<InvalidArgumentError>([&] { (void)Process::Start(info); }),
                  message);
    }
    EXPECT_FALSE(FileSystem::FileExists(report_)) << "nothing started";
}

}  // namespace
}  // namespace aw
