#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace aw {

// The held lock on one launcher folder, so that one launcher at a time
// replaces the launcher's files there (its own update, a local pack, a
// first-run install). It is the file "lock" in the folder's ".aw-launcher",
// open with no sharing and deleted by the holder when it lets go, together
// with ".aw-launcher" when that is then empty: an idle launcher folder keeps
// no trace of it, and a holder that died keeps nobody out. Not copyable.
class LauncherLock {
public:
    // Takes the lock of the launcher folder `folder`, creating it and its
    // ".aw-launcher" when missing; none when another launcher holds it.
    // Throws IoError "<folder>/.aw-launcher is a link, which is not followed"
    // and the file system's errors (AccessDeniedError, IoError).
    static std::optional<LauncherLock> TryTake(const std::string& folder);

    // TryTake, but another launcher's lock is an error: IoError "<folder>:
    // another launcher is updating the launcher here".
    static LauncherLock TakeNow(const std::string& folder);

    // TryTake, tried again every 50 ms until `limit` has passed; none when the
    // other launcher still holds it then. Throws what TryTake throws.
    static std::optional<LauncherLock> Take(const std::string& folder,
                                            std::chrono::milliseconds limit);

    LauncherLock(LauncherLock&& other) noexcept;
    LauncherLock& operator=(LauncherLock&& other) noexcept;
    LauncherLock(const LauncherLock&) = delete;
    LauncherLock& operator=(const LauncherLock&) = delete;
    ~LauncherLock() { Dispose(); }

    // Deletes the lock file and releases the lock, then removes ".aw-launcher"
    // when nothing else is in it; calling it again does nothing. Throws
    // nothing.
    void Dispose() noexcept;

private:
    LauncherLock(std::string state_folder, std::intptr_t handle) noexcept
        : state_folder_(std::move(state_folder)), handle_(handle) {}

    std::string state_folder_;
    // -1: released. Otherwise the platform's handle of the open lock file.
    std::intptr_t handle_ = -1;
};

}  // namespace aw
