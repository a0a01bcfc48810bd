#include <chrono>
#include <thread>

#include "app/Program.h"
#include "updates/base/Errors.h"
#include "updates/launch/LauncherLock.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

constexpr int kPasses = 20;
constexpr std::chrono::milliseconds kPause{500};

std::int32_t CleanupPass(const std::string& launcher_folder, const std::string& version) {
    try {
        if (!FileSystem::DirectoryExists(FileSystem::Join(launcher_folder, ".aw-launcher"))) {
            return 0;
        }
        // Another launcher swapping files in now still needs what it moved
        // aside; a later pass or start clears it.
        const std::optional<LauncherLock> lock = LauncherLock::TryTake(launcher_folder);
        if (!lock) {
            return 1;
        }
        return SelfUpdate::Cleanup(launcher_folder, version);
    } catch (const IoError&) {
        return 1;
    } catch (const AccessDeniedError&) {
        return 1;
    }
}

}  // namespace

std::int32_t Program::CleanupOnce() {
    const Program& program = Current();
    return CleanupPass(program.LauncherFolder(), program.Version());
}

void Program::CleanupAsync() {
    // The thread takes copies rather than reading Current(): it may still run
    // while the process ends and its static objects go.
    std::thread([folder = Current().LauncherFolder(), version = Current().Version()] {
        try {
            for (int pass = 0; pass < kPasses; ++pass) {
                if (CleanupPass(folder, version) <= 0) {
                    return;
                }
                std::this_thread::sleep_for(kPause);
            }
        } catch (const std::exception&) {
            // A file still pending is deleted at a later start.
        }
    }).detach();
}

}  // namespace aw
