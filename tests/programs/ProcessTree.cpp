// A parent that starts a child and hangs; TestPrograms.h describes its orders.
#include <string>

#include "ProgramEnvironment.h"
#include "support/ProgramReport.h"
#include "updates/platform/Process.h"

int main(int argc, char** argv) {
    using namespace aw::test::programs;
    if (Variable("AW_TEST_TREE_ROLE") == "child") {
        Hang();
    }
    aw::ProcessStartInfo info;
    info.Executable = argv[0];
    info.Variables["AW_TEST_TREE_ROLE"] = "child";
    info.RemovedVariables = {"AW_TEST_TREE_REPORT"};
    const aw::Process child = aw::Process::Start(info);
    aw::test::ProgramReport::Write(std::string(Variable("AW_TEST_TREE_REPORT")), argc, argv,
                                   {{"child", std::to_string(child.Pid())}});
    Hang();
}
