// An installed launcher's stand-in; TestPrograms.h describes its orders.
#include <cstdio>
#include <string_view>

#include "ProgramEnvironment.h"
#include "support/ProgramReport.h"

namespace {

void Print(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace aw::test::programs;
    const std::string_view report = Variable("AW_TEST_LAUNCHER_REPORT");
    // Written before the mode is looked at, so that "fail" and "hang" leave a report too.
    if (!report.empty()) {
        aw::test::ProgramReport::Write(std::string(report), argc, argv);
    }
    const std::string_view mode = Variable("AW_TEST_LAUNCHER_MODE");
    if (mode == "fail") {
        return 1;
    }
    if (mode == "hang") {
        Hang();
    }
    // Repeats both texts with nothing between: 3 rounds of "ab" give "ababab". Zero or a negative
    // number prints nothing, and text that is no number counts as 1.
    const long long repeat = Number("AW_TEST_LAUNCHER_REPEAT", 1);
    for (long long round = 0; round < repeat; ++round) {
        Print(stdout, Variable("AW_TEST_LAUNCHER_OUTPUT"));
        Print(stderr, Variable("AW_TEST_LAUNCHER_ERROR"));
    }
    return 0;
}
