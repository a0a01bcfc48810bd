#pragma once

#include <string>

namespace aw::test::programs {

// Takes the lock of the client folder `folder` and keeps it until the program
// is killed, writing "held" to `report`; when another holder refuses it,
// writes the refusal's message there instead and returns 2.
int HoldLock(const std::string& folder, const std::string& report);

}  // namespace aw::test::programs
