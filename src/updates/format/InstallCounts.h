#pragma once

#include <cstdint>

namespace aw {

// The Installer's running totals at one moment: bytes moved from the server,
// files staged from a patch and files staged from packs.
struct InstallCounts {
    std::int64_t Downloaded = 0;
    std::int32_t Patched = 0;
    std::int32_t FromPacks = 0;

    bool operator==(const InstallCounts&) const = default;
};

}  // namespace aw
