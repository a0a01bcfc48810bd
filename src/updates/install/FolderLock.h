#pragma once

#include <cstdint>
#include <string>

#include "updates/base/Errors.h"

namespace aw {

// The refusal of a folder whose lock another launcher (or another holder in
// this process) has: a refusal like any other to whoever only reports it,
// and a wait to whoever can come back when the holder is done.
class FolderHeldException : public UpdateRefusedException {
public:
    using UpdateRefusedException::UpdateRefusedException;
};

// The held lock on one client folder: the open file "lock" in the folder's
// ".aw", which nobody else may open while it is held (another launcher, or a
// second Take in this process). The lock is the open handle, not the file:
// the file is never deleted, and a holder that died keeps nobody out. Not
// copyable; whoever takes the lock owns it until Dispose or destruction.
class FolderLock {
public:
    // Creates the folder and its ".aw" when missing, and the "lock" file in
    // it, and takes the lock. Throws OwnFolders::Refuse's refusal of a link
    // or mount point in ".aw" before anything is made; FolderHeldException
    // "<folder>: another launcher is updating this folder" when someone holds
    // it; a refusal naming the other user who owns the lock file or its
    // folders; IoError "<path> is a file, not a folder; choose a folder for
    // the game" for a file where the folder or a parent of it would be; the
    // file system's errors (AccessDeniedError, IoError) otherwise.
    static FolderLock Take(const std::string& folder);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { Dispose(); }

    // Releases the lock; calling it again does nothing. Throws nothing.
    void Dispose() noexcept;

private:
    // -1: released. Otherwise the platform's handle of the open lock file.
    explicit FolderLock(std::intptr_t handle) noexcept : handle_(handle) {}
    // The path of the lock file of `folder`, its folder created.
    static std::string PrepareLockFile(const std::string& folder);
    // Throws IoError "<path> is a file, not a folder; ..." when a file
    // stands where `path` or one of its parents would be a folder.
    static void RefuseFileOnTheWay(const std::string& path);
    // Throws `error` again, saying which user owns the lock file at
    // `lock_path`, its folder or the client folder when that is not this
    // process's user, and how to give them back.
    [[noreturn]] static void ExplainRefusal(const AccessDeniedError& error,
                                            const std::string& lock_path);

    std::intptr_t handle_ = -1;
};

}  // namespace aw
