#include "support/ChildProcess.h"

#include <exception>

namespace aw::test {

ChildProcess::~ChildProcess() {
    try {
        process_.KillTree();
        process_.WaitForExit();
    } catch (const std::exception&) {
        // The test has failed already if its child cannot be ended.
    }
}

}  // namespace aw::test
