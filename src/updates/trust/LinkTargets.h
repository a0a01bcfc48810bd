#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "updates/format/FileEntry.h"

namespace aw {

// The symbolic links of one release, for following a link's target through
// the other links as the file system will once they exist. Each target alone
// may stay inside the release while a chain leaves it: with "x" -> "." at the
// top, "x/../y" climbs above the release root.
class LinkTargets {
public:
    explicit LinkTargets(const FileMap& files);

    // True when following the target of the link at `path` (an entry of the
    // release whose own target is acceptable) leaves the release. Link names
    // are matched ignoring case, as on a case-insensitive disk. A chain that
    // loops is not followed to its end: it cannot lead anywhere.
    bool Escapes(std::string_view path) const;

private:
    // Case key of a link's path -> its target.
    std::unordered_map<std::string, std::string> targets_;
};

}  // namespace aw
