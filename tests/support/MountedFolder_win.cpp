#include <string>
#include <utility>

#include "support/MountedFolder.h"

namespace aw::test {

// Mounting a volume at a folder needs a second volume and an administrator,
// and Wine makes no volume mount points at all.
MountedFolder::MountedFolder(std::string at, Kind, const std::string&)
    : at_(std::move(at)), refused_("Wine makes no volume mount points") {}

MountedFolder::~MountedFolder() = default;

}  // namespace aw::test
