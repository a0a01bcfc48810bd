#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "updates/format/FileEntry.h"

namespace aw {

// The change from one release to the next for one platform.
struct DeltaManifest {
    std::int32_t Schema = 0;
    std::string Version;  // the release it leads to
    std::string From;     // the release it starts from
    std::string Platform;
    std::optional<FileMap> Changed;                   // added or changed files
    std::optional<std::vector<std::string>> Removed;  // paths the new release lacks

    bool operator==(const DeltaManifest&) const = default;
};

}  // namespace aw
