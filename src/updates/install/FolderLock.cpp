#include "updates/install/FolderLock.h"

#include <utility>

#include "updates/install/OwnFolders.h"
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
    // Before the lock file is made: a link at ".aw" would take it outside.
    OwnFolders::Refuse(folder);
    const std::string state = FileSystem::Join(folder, ".aw");
    FileSystem::CreateDirectories(state);
    return FileSystem::Join(state, "lock");
}

}  // namespace aw
