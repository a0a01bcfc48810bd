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
    // it, and takes the lock. Throws FolderHeldException "<folder>: another
    // launcher is updating this folder" when someone holds it; the
    // file system's errors (AccessDeniedError, IoError) unchanged otherwise.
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

    std::intptr_t handle_ = -1;
};

}  // namespace aw
