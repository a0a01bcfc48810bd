#pragma once

#include <cstdint>

namespace aw {

// What the update check's plan does with one entry of the release.
enum class PlanVerdict : std::uint8_t {
    Keep,             // in place, or a link: nothing to download
    KeepChangedSeed,  // a seed the player keeps although the release changed it
    Fetch,
};

}  // namespace aw
