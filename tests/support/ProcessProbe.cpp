/*
 * Polls a condition against a steady clock, and sets up programs by writing their bytes to a new
 * place.
 */
#include "support/ProcessProbe.h"

#include <thread>

#include "updates/platform/FileSystem.h"

namespace aw::test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // Looked at only after the condition failed, so one that already holds gives true even
        // with a limit of 0.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void CopyProgram(const std::string& program, const std::string& path) {
    FileSystem::CreateDirectories(FileSystem::Parent(path));
    FileSystem::WriteAllBytes(path, FileSystem::ReadAllBytes(program));
    FileSystem::SetExecutable(path, true);
}

}  // namespace aw::test
