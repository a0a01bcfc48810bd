#include "updates/install/FolderLock.h"

#include <utility>

#include "updates/base/Errors.h"
#include "updates/install/OwnFolders.h"
#include "updates/install/OwnerRefusal.h"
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
    try {
        FileSystem::CreateDirectories(state);
    } catch (const AccessDeniedError& error) {
        ExplainRefusal(error, state);
    } catch (const IoError&) {
        RefuseFileOnTheWay(state);
        throw;
    }
    return FileSystem::Join(state, "lock");
}

void FolderLock::RefuseFileOnTheWay(const std::string& path) {
    // The nearest entry on the way up that exists decides: a file there (an
    // install folder given as a file's path) is named as one.
    for (std::string at = path; !at.empty(); at = FileSystem::Parent(at)) {
        if (FileSystem::EntryExists(at)) {
            if (!FileSystem::DirectoryExists(at)) {
                throw IoError(at + " is a file, not a folder; choose a folder for the game");
            }
            return;
        }
        if (FileSystem::Parent(at) == at) {
            return;
        }
    }
}

void FolderLock::ExplainRefusal(const AccessDeniedError& error, const std::string& lock_path) {
    const std::string state = FileSystem::Parent(lock_path);
    OwnerRefusal::Rethrow(error, {lock_path, state, FileSystem::Parent(state)});
}

}  // namespace aw
