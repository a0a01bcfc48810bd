#pragma once

#include <string>

#include <tsl/ordered_map.h>

#include "updates/format/FileRef.h"

namespace aw {

// The launcher build that a channel file offers.
struct LauncherRelease {
    std::string Version;                               // three numbers
    tsl::ordered_map<std::string, FileRef> Platforms;  // platform id -> build archive

    bool operator==(const LauncherRelease&) const = default;
};

}  // namespace aw
