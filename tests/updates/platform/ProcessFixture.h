#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ProcessProbe.h"
#include "support/ProgramReport.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/platform/Process.h"

namespace aw::test {

// The process tests' fixture, shared by the tests that hold on every platform
// and each platform's own.
class ProcessTest : public ::testing::Test {
protected:
    // The fake launcher, reporting to report_ and ending at once with 0.
    ProcessStartInfo Reporter(std::vector<std::string> arguments = {}) const {
        ProcessStartInfo info;
        info.Executable = TestPrograms::kFakeLauncher;
        info.Arguments = std::move(arguments);
        info.Variables["AW_TEST_LAUNCHER_REPORT"] = report_;
        return info;
    }

    // The fake client with its orders.
    static ProcessStartInfo Client(std::string wait_ms, std::string exit_code = "0") {
        ProcessStartInfo info;
        info.Executable = TestPrograms::kFakeClient;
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
        info.Executable = TestPrograms::kProcessTree;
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
        if (grandchild_ != 0 && !Ended(grandchild_)) {
            Kill(grandchild_);
        }
    }

    TempDir temp_;
    std::string report_ = temp_ / "report";
    std::int32_t grandchild_ = 0;
};

}  // namespace aw::test
