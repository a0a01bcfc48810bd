/*
 * Looks up patch sizes by starting hash and lists a file map in path order without copying its
 * entries.
 */
#include "updates/format/FileEntry.h"

#include <algorithm>

namespace aw {

std::optional<std::int64_t> PatchSize(const FileEntry& entry, const std::string& from_sha256) {
    if (!entry.Patches) {
        return std::nullopt;
    }
    const auto patch = entry.Patches->find(from_sha256);
    if (patch == entry.Patches->end()) {
        return std::nullopt;
    }
    return patch->second;
}

std::vector<const FileMap::value_type*> SortedByPath(const FileMap& files) {
    std::vector<const FileMap::value_type*> entries;
    entries.reserve(files.size());
    for (const auto& item : files) {
        entries.push_back(&item);
    }
    // Sorting moves only the pointers, so the map keeps its document order. The projection returns
    // a reference, which saves a string copy per comparison.
    std::ranges::sort(entries, {}, [](const FileMap::value_type* item) -> const std::string& {
        return item->first;
    });
    return entries;
}

}  // namespace aw
