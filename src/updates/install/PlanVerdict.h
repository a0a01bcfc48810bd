#pragma once

#include <cstdint>

namespace aw {

// What the update check's plan does with one entry of the release.
enum class PlanVerdict : std::uint8_t {
    Keep,             // in place, or a link: nothing to download
    KeepChangedSeed,  // a seed the player keeps although the release changed it
    Fetch,            // from a patch against the installed file when the release has one
    FetchWhole,       // as its object: no installed file of the old length to patch
};

}  // namespace aw
