// The game client's stand-in; TestPrograms.h describes its orders.
#include <csignal>
#include <string_view>
#include <thread>

#include "ProgramEnvironment.h"
#include "support/ProgramReport.h"

int main(int argc, char** argv) {
    using namespace aw::test::programs;
    // The wait precedes the report, so a report appears only once the delay is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(Number("AW_TEST_CLIENT_WAIT_MS", 0)));
    const std::string_view report = Variable("AW_TEST_CLIENT_REPORT");
    if (!report.empty()) {
        aw::test::ProgramReport::Write(std::string(report), argc, argv);
    }
    // Tested as text, since Number would turn "killed" into the fallback 0 and a normal exit.
    if (Variable("AW_TEST_CLIENT_EXIT") == "killed") {
        std::raise(SIGTERM);
    }
    return static_cast<int>(Number("AW_TEST_CLIENT_EXIT", 0));
}
