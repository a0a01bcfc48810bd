// The engine child of the Windows build, where the engine's other operations
// lack their libraries: it knows only "lock" (TestPrograms.h describes it).
#include <cstdio>
#include <exception>
#include <string>

#include "HoldLock.h"
#include "ProgramEnvironment.h"

int main() {
    using namespace aw::test::programs;
    if (Variable("AW_TEST_ENGINE_OPERATION") != "lock") {
        std::fprintf(stderr, "only the lock operation is built here\n");
        return 3;
    }
    try {
        return HoldLock(std::string(Variable("AW_TEST_ENGINE_FOLDER")),
                        std::string(Variable("AW_TEST_ENGINE_REPORT")));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
