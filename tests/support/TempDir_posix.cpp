/*
 * Makes the folder with mkdtemp under TMPDIR, or under /tmp when that is unset or empty.
 */
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>

#include "support/TempDir.h"
#include "updates/base/Errors.h"

namespace aw::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/aw-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        ThrowErrno(errno, pattern);
    }
    // mkdtemp has replaced the X characters in place.
    path_ = pattern;
}

}  // namespace aw::test
