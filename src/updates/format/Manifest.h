#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "updates/format/FileEntry.h"
#include "updates/format/PackRef.h"

namespace aw {

// A release's complete file set for one platform.
struct Manifest {
    std::int32_t Schema = 0;
    std::string Version;
    std::string Platform;
    std::string Commit;
    std::string BinaryCommit;
    std::optional<FileMap> Files;               // none when the document lacks it
    std::optional<std::vector<PackRef>> Packs;  // none when the document lacks it

    bool operator==(const Manifest&) const = default;
};

}  // namespace aw
