/*
 * Builds a failing and a waiting way to take the lock on top of TryTake, and moves a held lock so
 * that one object at a time owns its handle.
 */
#include "updates/launch/LauncherLock.h"

#include <thread>
#include <utility>

#include "updates/base/Errors.h"

namespace aw {

namespace {

constexpr std::chrono::milliseconds kRetry{50};

}  // namespace

LauncherLock LauncherLock::TakeNow(const std::string& folder) {
    std::optional<LauncherLock> lock = TryTake(folder);
    if (!lock) {
        throw IoError(folder + ": another launcher is updating the launcher here");
    }
    return std::move(*lock);
}

std::optional<LauncherLock> LauncherLock::Take(const std::string& folder,
                                               std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::optional<LauncherLock> lock = TryTake(folder);
        // Tested after the try, so a zero limit still tries once.
        if (lock || std::chrono::steady_clock::now() >= deadline) {
            return lock;
        }
        std::this_thread::sleep_for(kRetry);
    }
}

// The -1 left behind makes the other object's Dispose do nothing; otherwise its destructor would
// release the lock.
LauncherLock::LauncherLock(LauncherLock&& other) noexcept
    : state_folder_(std::move(other.state_folder_)), handle_(std::exchange(other.handle_, -1)) {}

LauncherLock& LauncherLock::operator=(LauncherLock&& other) noexcept {
    // Without this test, a self-move would release the lock.
    if (this != &other) {
        Dispose();
        state_folder_ = std::move(other.state_folder_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

}  // namespace aw
