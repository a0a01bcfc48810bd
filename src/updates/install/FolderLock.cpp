#include "updates/install/FolderLock.h"

#include <utility>

#include "updates/platform/FileSystem.h"

namespace aw {

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Dispose();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

std::string FolderLock::PrepareLockFile(const std::string& folder) {
    const std::string state = FileSystem::Join(folder, ".aw");
    FileSystem::CreateDirectories(state);
    return FileSystem::Join(state, "lock");
}

}  // namespace aw
