#pragma once

#include <string>
#include <string_view>

#include "support/ReleaseBuilder.h"
#include "updates/base/BuildSettings.h"

namespace aw::test {

inline constexpr const char* kSampleV1 = "2025.6.1.1";
inline constexpr const char* kSampleV2 = "2025.6.2.1";

// Release 1 or 2 of a small client for `platform` whose program (executable,
// named as ClientLauncher starts it there) holds `client`. The second changes
// some bytes of the world (a patch), drops the intro and adds a notes file.
ReleaseInput SampleRelease(int number, std::string client,
                           std::string_view platform = BuildSettings::Platform);

}  // namespace aw::test
