#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tsl/ordered_map.h>

namespace aw {

// One file of a release, as a manifest, a delta and installed.json list it.
struct FileEntry {
    std::int64_t Size = 0;            // installed size
    std::string Sha256;               // of the installed content; also names its object
    std::int64_t Z = 0;               // size of the compressed object on the server
    std::optional<bool> Seed;         // true: a starting copy the player may change
    std::optional<bool> Exec;         // true: the file is to be executable
    std::optional<std::string> Link;  // set: a symbolic link with this target
    // SHA-256 of an installed file a patch starts from -> the patch's size.
    std::optional<tsl::ordered_map<std::string, std::int64_t>> Patches;

    bool operator==(const FileEntry&) const = default;
};

// The size of the entry's patch from the content whose SHA-256 is
// `from_sha256`, or none when the entry has no such patch.
std::optional<std::int64_t> PatchSize(const FileEntry& entry, const std::string& from_sha256);

// Release-relative path -> entry, in the order of the document.
using FileMap = tsl::ordered_map<std::string, FileEntry>;

// The entries of `files` in ordinal order of their paths (pointers into the
// map, valid while it is unchanged).
std::vector<const FileMap::value_type*> SortedByPath(const FileMap& files);

}  // namespace aw
