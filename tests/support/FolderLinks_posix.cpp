/*
 * Makes a symbolic link to the target's full path, since relative text would resolve from the
 * link's folder.
 */
#include "support/FolderLinks.h"

#include "updates/platform/FileSystem.h"

namespace aw::test::FolderLinks {

std::optional<std::string> Make(const std::string& target, const std::string& path) {
    FileSystem::CreateSymlink(FileSystem::FullPath(target), path);
    return std::nullopt;
}

}  // namespace aw::test::FolderLinks
