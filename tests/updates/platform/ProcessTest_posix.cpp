/*
 * Checks the POSIX side of starting processes: the environment, folders, descriptors and process
 * group a child gets, how its exit is told and reaped, and which error a refused start throws.
 * Most tests start the reporting helper, let it run to its end and compare what it saw with this
 * process's own state. The reaping test instead watches the system's process states, because there
 * nobody waits for the child.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "ProcessFixture.h"
#include "support/ScopedVariable.h"
#include "support/Throws.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

// What processes do the POSIX way.
namespace aw {
namespace {

using test::ChildProcess;
using test::ProcessTest;
using test::ProgramReport;

TEST_F(ProcessTest, EnvironmentIsInheritedWithVariablesSetReplacedAndRemoved) {
    // These go into the test's own environment before the start, since that is what the child
    // inherits.
    const test::ScopedVariable kept("AW_TEST_KEPT", "kept");
    const test::ScopedVariable replaced("AW_TEST_REPLACED", "inherited");
    const test::ScopedVariable removed("AW_TEST_REMOVED", "inherited");
    ProcessStartInfo info = Reporter();
    info.Variables["AW_TEST_REPLACED"] = "new";
    info.Variables["AW_TEST_ADDED"] = "added = with equals";
    // Removing a name that was never set must not be an error.
    info.RemovedVariables = {"AW_TEST_REMOVED", "AW_TEST_NEVER_SET"};

    const ProgramReport report = RunToEnd(info);
    EXPECT_EQ(report.Values("AW_TEST_KEPT"), std::vector<std::string>{"kept"});
    // Values gives every entry of that name, so a child that got both the inherited and the new
    // one would fail here.
    EXPECT_EQ(report.Values("AW_TEST_REPLACED"), std::vector<std::string>{"new"});
    EXPECT_EQ(report.Values("AW_TEST_ADDED"), std::vector<std::string>{"added = with equals"});
    EXPECT_TRUE(report.Values("AW_TEST_REMOVED").empty());
}

TEST_F(ProcessTest, RunsInTheWorkingFolderOrInTheCurrentOne) {
    FileSystem::CreateDirectories(temp_ / "work place");
    ProcessStartInfo info = Reporter();
    info.WorkingFolder = temp_ / "work place";
    // The temporary folder's path may run through a link, while the child reports a resolved one,
    // so the expected path is resolved too.
    EXPECT_EQ(RunToEnd(info).WorkingFolder, std::filesystem::canonical(temp_ / "work place"));

    EXPECT_EQ(RunToEnd(Reporter()).WorkingFolder, std::filesystem::current_path());
}

TEST_F(ProcessTest, RelativeExecutableIsFoundFromTheCurrentFolderNotTheWorkingFolder) {
    ProcessStartInfo info = Reporter();
    // Relative to the test's current folder. Looked up after the change to the working folder, it
    // would lead somewhere else.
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
    // Standard input, output and error are 0 to 2, so any higher number, such as the one opened
    // above, was let through.
    for (const int descriptor : report.OpenDescriptors) {
        EXPECT_LE(descriptor, STDERR_FILENO);
    }
}

TEST_F(ProcessTest, NewProcessGroupIsLedByTheChild) {
    ProcessStartInfo info = Reporter();
    info.NewProcessGroup = true;
    const ProgramReport report = RunToEnd(info);
    // A group's id is the pid of its leader, so equal numbers mean that the child leads its own.
    EXPECT_EQ(report.ProcessGroup, report.Pid);

    EXPECT_EQ(RunToEnd(Reporter()).ProcessGroup, ::getpgrp());
}

TEST_F(ProcessTest, ExitCodeIsNoneOnlyForADeathBySignal) {
    // An exit status has eight bits, so 255 is the highest there is; it must stay a plain code and
    // not be taken for a failure or a signal.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0}, {"3", 3}, {"255", 255}, {"killed", std::nullopt}};
    for (const auto& [exit_code, code] : cases) {
        ChildProcess child(Process::Start(Client("0", exit_code)));
        ASSERT_TRUE(child->WaitForExit()) << exit_code;
        EXPECT_EQ(child->ExitCode(), code) << exit_code;
        EXPECT_TRUE(child->WaitForExit()) << "a second wait sees the same exit";
    }
}

TEST_F(ProcessTest, ReleasedChildIsReapedOnceItEnds) {
    // Still running when released.
    ProcessStartInfo hanging;
    hanging.Executable = test::TestPrograms::kFakeLauncher;
    hanging.Variables["AW_TEST_LAUNCHER_MODE"] = "hang";
    const std::int32_t running = Process::StartDetached(hanging);
    ASSERT_FALSE(test::Ended(running));
    ::kill(running, SIGKILL);
    // A process that has ended but is not reaped still has a state, so only the absence of one
    // proves the reaping.
    EXPECT_TRUE(test::WaitUntil([&] { return !test::ProcessState(running); }));

    // Already ended, not yet reaped, when released.
    std::int32_t ended = 0;
    {
        const Process child = Process::Start(Client("0"));
        ended = child.Pid();
        // 'Z' marks a zombie: ended but not reaped. WaitForExit is avoided because it would
        // collect the exit itself, leaving nothing for the release at the end of the block.
        ASSERT_TRUE(test::WaitUntil([&] { return test::ProcessState(ended) == 'Z'; }));
    }
    EXPECT_TRUE(test::WaitUntil([&] { return !test::ProcessState(ended); }));
}

TEST_F(ProcessTest, RefusedStartsThrowTheirErrorKind) {
    const std::string missing = temp_ / "missing";
    const std::string not_executable = temp_ / "data";
    // Written as plain data without execute permission, so the file is found but cannot be run.
    FileSystem::WriteAllBytes(not_executable, {});

    ProcessStartInfo info;
    info.Executable = missing;
    EXPECT_EQ(test::ThrownMessage<FileNotFoundError>([&] { (void)Process::Start(info); }),
              missing + ": No such file or directory");
    info.Executable = not_executable;
    EXPECT_EQ(test::ThrownMessage<AccessDeniedError>([&] { (void)Process::Start(info); }),
              not_executable + ": Permission denied");
    // The executable is good this time, so the missing path in the message has to be the working
    // folder's.
    info = Reporter();
    info.WorkingFolder = missing;
    EXPECT_EQ(test::ThrownMessage<FileNotFoundError>([&] { (void)Process::Start(info); }),
              missing + ": No such file or directory");
}

}  // namespace
}  // namespace aw
