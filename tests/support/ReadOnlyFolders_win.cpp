/*
 * Answers false without asking the system, whoever runs the process.
 */
#include "support/ReadOnlyFolders.h"

namespace aw::test::ReadOnlyFolders {

bool RefuseWrites() noexcept {
    return false;
}

}  // namespace aw::test::ReadOnlyFolders
