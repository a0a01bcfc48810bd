// A parent that starts a child and hangs; TestPrograms.h describes its orders.
#include <map>
#include <string>

#include "ProgramEnvironment.h"
#include "support/BreakawayStart.h"
#include "support/ProgramReport.h"
#include "support/ScopedVariable.h"
#include "updates/base/Errors.h"
#include "updates/platform/Process.h"

namespace {

// The child's extra report values: its pid, or why it could not leave the
// job.
std::map<std::string, std::string> StartBreakingAway(const std::string& self) {
    const aw::test::ScopedVariable role("AW_TEST_TREE_ROLE", "child");
    try {
        return {{"child", std::to_string(aw::test::StartBreakingAway(self))}};
    } catch (const aw::Error& error) {
        return {{"refused", error.what()}};
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace aw::test::programs;
    if (Variable("AW_TEST_TREE_ROLE") == "child") {
        Hang();
    }
    const std::string report(Variable("AW_TEST_TREE_REPORT"));
    if (Variable("AW_TEST_TREE_BREAKAWAY") == "1") {
        aw::test::ProgramReport::Write(report, argc, argv, StartBreakingAway(argv[0]));
        Hang();
    }
    aw::ProcessStartInfo info;
    info.Executable = argv[0];
    info.Variables["AW_TEST_TREE_ROLE"] = "child";
    info.RemovedVariables = {"AW_TEST_TREE_REPORT"};
    const aw::Process child = aw::Process::Start(info);
    aw::test::ProgramReport::Write(report, argc, argv, {{"child", std::to_string(child.Pid())}});
    Hang();
}
