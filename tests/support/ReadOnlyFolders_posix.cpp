/*
 * Goes by the effective user, whose rights the system checks.
 */
#include "support/ReadOnlyFolders.h"

#include <unistd.h>

namespace aw::test::ReadOnlyFolders {

bool RefuseWrites() noexcept {
    return ::geteuid() != 0;
}

}  // namespace aw::test::ReadOnlyFolders
