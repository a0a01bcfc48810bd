#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSwap.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/Process.h"

namespace aw {
namespace {

constexpr const char* kExe = "ashfenwarden-launcher";
constexpr const char* kLibrary = "libswap.so";

void Write(const std::string& folder, const std::string& name, const std::string& text) {
    FileSystem::CreateDirectories(folder);
    const std::string path = FileSystem::Join(folder, name);
    FileSystem::WriteAllBytes(path, AsBytes(text));
    FileSystem::SetExecutable(path, true);
}

// A launcher folder with the old build, and a new build to swap in.
void Prepare(const std::string& launcher, const std::string& build) {
    Write(launcher, kExe, "old launcher");
    Write(launcher, kLibrary, "old library");
    Write(build, kExe, "new launcher");
    Write(build, kLibrary, "new library");
}

// The swap in a child that is killed at the `kill_at`th step; true when it
// was killed before it ended.
bool SwapKilledAt(const std::string& launcher, const std::string& build, std::size_t kill_at,
                  const std::string& points) {
    ProcessStartInfo info;
    info.Executable = test::TestPrograms::kEngineChild;
    info.Variables = {{"AW_TEST_ENGINE_OPERATION", "launcher"},
                      {"AW_TEST_ENGINE_FOLDER", launcher},
                      {"AW_TEST_ENGINE_SOURCE", build},
                      {"AW_TEST_ENGINE_KILL_AT", std::to_string(kill_at)},
                      {"AW_TEST_ENGINE_POINTS", points}};
    test::ChildProcess child(Process::Start(info));
    EXPECT_TRUE(child->WaitForExit());
    return child->ExitCode() != 0;
}

// The step the child reached last: the one it was killed at.
std::string LastPoint(const std::string& points) {
    std::string text = test::ReadText(points);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text.substr(text.find_last_of('\n') + 1);
}

// A power cut or a kill at any step of the swap leaves a launcher executable
// that starts: the old one or the new one, whole and runnable, never none;
// and the next swap finishes the job.
TEST(SelfUpdateCrashTest, AKillAtEveryStepLeavesALauncherAndTheNextSwapFinishes) {
    const test::TempDir temp;
    std::size_t kills = 0;
    for (std::size_t kill_at = 1;; ++kill_at) {
        const std::string run = temp / std::to_string(kill_at);
        const std::string launcher = run + "/launcher";
        const std::string build = run + "/build";
        Prepare(launcher, build);
        const bool killed = SwapKilledAt(launcher, build, kill_at, run + "/points");
        const std::string exe = FileSystem::Join(launcher, kExe);
        if (killed && LastPoint(run + "/points") == "launcher-moved-aside") {
            // Where a running program's file can only be moved aside
            // (Windows), the one moment between a file's two renames leaves
            // that file under its aside name alone; the next swap still
            // finishes.
            EXPECT_FALSE(FileSwap::RenamesOverRunningFiles());
            for (const auto& [name, aside] : {std::pair{kExe, "ashfenwarden-launcher.old"},
                                              std::pair{kLibrary, "libswap.old.so"}}) {
                if (!FileSystem::FileExists(FileSystem::Join(launcher, name))) {
                    EXPECT_TRUE(FileSystem::FileExists(FileSystem::Join(launcher, aside)))
                        << name << " is gone, killed at step " << kill_at;
                }
            }
        } else {
            ASSERT_TRUE(FileSystem::FileExists(exe)) << "killed at step " << kill_at;
            const std::string left = test::ReadText(exe);
            EXPECT_TRUE(left == "old launcher" || left == "new launcher") << left;
            if (FileSystem::HasExecutableBits()) {
                EXPECT_TRUE(FileSystem::IsExecutable(exe)) << "killed at step " << kill_at;
            }
            if (!killed) {
                EXPECT_EQ(left, "new launcher");
                break;
            }
        }
        ++kills;
        Write(run + "/again", kExe, "new launcher");
        Write(run + "/again", kLibrary, "new library");
        SelfUpdate::Apply(launcher, run + "/again", "linux-x64", true);
        EXPECT_EQ(test::ReadText(exe), "new launcher");
        EXPECT_EQ(test::ReadText(FileSystem::Join(launcher, kLibrary)), "new library");
        // The start of the new build clears every aside file of both swaps.
        EXPECT_EQ(SelfUpdate::Cleanup(launcher, "9.9.9"), 0);
        std::vector<std::string> files = FileSystem::ListFiles(launcher);
        std::ranges::sort(files);
        EXPECT_EQ(files, (std::vector<std::string>{kExe, kLibrary}));
    }
    // Both files pass a step of their own, and the first one's aside too.
    EXPECT_GE(kills, 3U);
}

}  // namespace
}  // namespace aw
