#include "support/FileSystemUser.h"

#include <sys/fsuid.h>

#include <stdexcept>

namespace aw::test::FileSystemUser {

void BecomeNobody() {
    // setfsuid always answers with the user before.
    ::setfsuid(kNobody);
    if (::setfsuid(static_cast<uid_t>(-1)) != kNobody) {
        throw std::runtime_error("cannot take the file-system user nobody");
    }
}

void BecomeRoot() noexcept {
    ::setfsuid(0);
}

}  // namespace aw::test::FileSystemUser
