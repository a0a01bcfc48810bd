/*
 * Lists a map's items in path order without copying them: the pointers lead into `files`, so they
 * are valid only while its elements live.
 */
#include "updates/FileEntry.h"

#include <algorithm>

namespace aw {

std::vector<const FileMap::value_type*> SortedByPath(const FileMap& files) {
    std::vector<const FileMap::value_type*> entries;
    entries.reserve(files.size());
    for (const auto& item : files) {
        entries.push_back(&item);
    }
    std::ranges::sort(entries, {}, [](const FileMap::value_type* item) -> const std::string& {
        return item->first;
    });
    return entries;
}

}  // namespace aw
