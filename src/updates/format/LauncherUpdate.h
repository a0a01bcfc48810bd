#pragma once

#include <string>

#include "updates/format/FileRef.h"

namespace aw {

// A newer launcher build that a channel file offers for this platform; made
// by SelfUpdate::Pick.
struct LauncherUpdate {
    std::string Version;  // three numbers, as the channel file writes them
    FileRef File;         // the build archive, "launcher/<version>/<platform>.tar.zst"

    bool operator==(const LauncherUpdate&) const = default;
};

}  // namespace aw
