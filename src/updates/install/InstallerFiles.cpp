#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Hashing.h"

namespace aw {

bool Installer::Verified(const std::string& path, const FileEntry& entry) {
    // Not following a link: one planted at a staged path, leading to a file
    // of the right content, would be moved into the client folder as it is,
    // and its owner could change what it leads to later.
    const std::optional<std::int64_t> length = FileSystem::FileLengthNotFollowing(path);
    return length == entry.Size && Hashing::Sha256File(path) == entry.Sha256;
}

bool Installer::Present(const std::string& path) {
    return FileSystem::EntryExists(path);
}

}  // namespace aw
