#include "updates/FileSystem.h"
#include "updates/Hashing.h"
#include "updates/Installer.h"

namespace aw {

bool Installer::Verified(const std::string& path, const FileEntry& entry) {
    const std::optional<std::int64_t> length = FileSystem::FileLength(path);
    return length == entry.Size && Hashing::Sha256File(path) == entry.Sha256;
}

bool Installer::Present(const std::string& path) {
    return FileSystem::EntryExists(path);
}

}  // namespace aw
