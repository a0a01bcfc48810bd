#pragma once

#include <string>

#include "support/ReleaseBuilder.h"

namespace aw::test {

inline constexpr const char* kSampleV1 = "2025.6.1.1";
inline constexpr const char* kSampleV2 = "2025.6.2.1";

// Release 1 or 2 of a small client whose program "ashfenwarden" (executable)
// holds `client`. The second changes some bytes of the world (a patch),
// drops the intro and adds a notes file.
ReleaseInput SampleRelease(int number, std::string client);

}  // namespace aw::test
