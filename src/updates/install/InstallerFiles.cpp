#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Hashing.h"

namespace aw {

bool Installer::Verified(const std::string& path, const FileEntry& entry) {
    const std::optional<std::int64_t> length = FileSystem::FileLength(path);
    return length == entry.Size && Hashing::Sha256File(path) == entry.Sha256;
}

bool Installer::Present(const std::string& path) {
    return FileSystem::EntryExists(path);
}

}  // namespace aw
