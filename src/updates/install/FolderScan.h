#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "updates/format/FileEntry.h"
#include "updates/platform/FolderEntries.h"

namespace aw {

// A client folder looked at along every path of one or more releases, in one
// pass that learns each entry's kind, length and file system once: what the
// plan's length checks need, and the places that no move of the journal may
// go through.
class FolderScan {
public:
    // What a place on the way to the releases' paths is, where the journal
    // must not go.
    enum class Foreign : std::uint8_t {
        Link,            // a link that no release put there
        OtherFileSystem  // where another disk or file system is mounted
    };

    // Looks at each path of `releases` (null ones passed over) below `folder`
    // and at each folder on the way, never through a link or into another
    // file system, on up to `workers` threads. `folder` itself and the
    // folders above it may be links or mount points. A link entry of one of
    // the releases, at a path compared ignoring case with `fold_case`, is the
    // journal's own: it is not foreign, and what lies behind it is not
    // looked at. Changes nothing. Throws InvalidDataError for a path that
    // breaks the path rules and the file system's errors: of several, the
    // first in the releases' order.
    FolderScan(const std::string& folder, std::initializer_list<const FileMap*> releases,
               bool fold_case, std::int32_t workers);

    // What lies at the path of the first release's entry `index` (in map
    // order); none where the way to it passes a link or another file system
    // (what lies there is not the folder's to judge).
    const std::optional<EntryStatus>& At(std::size_t index) const { return seen_[index]; }

    // The foreign places found by release path, in ordinal order; the first
    // place on each way only (what lies behind it belongs to it).
    const std::map<std::string, Foreign>& Found() const noexcept { return found_; }

private:
    std::vector<std::optional<EntryStatus>> seen_;
    std::map<std::string, Foreign> found_;
};

}  // namespace aw
