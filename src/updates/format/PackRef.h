#pragma once

#include <cstdint>
#include <string>

namespace aw {

// One pack of a manifest: a zstd-compressed tar of many release files.
struct PackRef {
    std::string Name;           // display name
    std::string Sha256;         // of the pack file; it lies at "packs/" + this
    std::int64_t Size = 0;      // of the pack file
    std::int32_t Files = 0;     // how many files it holds
    std::int64_t Unpacked = 0;  // their total size once unpacked

    bool operator==(const PackRef&) const = default;
};

}  // namespace aw
