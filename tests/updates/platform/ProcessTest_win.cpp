/*
 * Starts helper programs through Process and checks the environment, working folder, exit code and
 * process tree they end up with. The fixture supplies the start information and the report path; a
 * started program writes what it sees into a report, and the tests compare that with what was
 * asked for. Refused starts are checked the other way round: they must throw, and no report may
 * appear.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "ProcessFixture.h"
#include "support/ScopedVariable.h"
#include "support/Throws.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

// What processes do the Windows way.
namespace aw {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ProcessTest;
using test::ProgramReport;

TEST_F(ProcessTest, EnvironmentNamesAreComparedIgnoringCase) {
    const test::ScopedVariable kept("AW_TEST_KEPT", "kept");
    const test::ScopedVariable replaced("AW_TEST_REPLACED", "inherited");
    const test::ScopedVariable removed("AW_TEST_REMOVED", "inherited");
    ProcessStartInfo info = Reporter();
    // This name differs from the inherited one only in case, so the child must see one entry,
    // under the new spelling: AW_TEST_REPLACED then has no value and aw_test_replaced has "new".
    info.Variables["aw_test_replaced"] = "new";
    info.Variables["AW_TEST_ADDED"] = "added = with equals, ünïcödé";
    // Removal ignores case as well, and naming a variable that was never set must not make the
    // start fail.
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

    // With no WorkingFolder the child takes the current folder of the test process, which is what
    // "." resolves to here.
    EXPECT_EQ(RunToEnd(Reporter()).WorkingFolder, FileSystem::FullPath("."));
}

TEST_F(ProcessTest, EveryExitHasItsCode) {
    // An exit code must come back whole: cut down to one byte, 70000 would read as 112. The
    // "killed" client is expected to end with 3, so its code alone does not tell it from a plain
    // exit with 3.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"0", 0}, {"3", 3}, {"255", 255}, {"70000", 70000}, {"killed", 3}};
    for (const auto& [exit_code, code] : cases) {
        ChildProcess child(Process::Start(Client("0", exit_code)));
        ASSERT_TRUE(child->WaitForExit({}, 60s)) << exit_code;
        EXPECT_EQ(child->ExitCode(), code) << exit_code;
        EXPECT_TRUE(child->WaitForExit()) << "a second wait sees the same exit";
    }
}

// A client's crash reporter or embedded browser starts its helper outside
// the job; the tree's job must let it, and KillTree then leaves it alone.
TEST_F(ProcessTest, AProcessOfTheTreeMayLeaveItsJob) {
    ProcessStartInfo info;
    info.Executable = test::TestPrograms::kProcessTree;
    info.Variables = {{"AW_TEST_TREE_REPORT", report_}, {"AW_TEST_TREE_BREAKAWAY", "1"}};
    info.NewProcessGroup = true;
    ChildProcess tree(Process::Start(info));
    const ProgramReport report = ProgramReport::WaitFor(report_);
    // The message after << is evaluated only when the assertion fails, so at("refused") is not
    // called while that key is absent.
    ASSERT_FALSE(report.Extra.contains("refused")) << report.Extra.at("refused");
    grandchild_ = std::stoi(report.Extra.at("child"));

    tree->KillTree();
    // Waiting for the root first lets the kill take effect; a check made sooner could find the
    // grandchild alive merely because nothing had ended yet.
    ASSERT_TRUE(tree->WaitForExit());
    EXPECT_FALSE(test::Ended(grandchild_));
}

TEST_F(ProcessTest, RefusedStartsThrowTheirErrorKind) {
    const std::string missing = FileSystem::FullPath(temp_ / "missing");
    ProcessStartInfo info;
    info.Executable = missing;
    // The message has to open with the path at fault: here the executable, below the working
    // folder, although the executable is then a good one.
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
