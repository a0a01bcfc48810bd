#include "updates/launch/ClientLauncher.h"

#include "updates/base/Bytes.h"
#include "updates/base/Cancellation.h"
#include "updates/base/Errors.h"
#include "updates/base/Hex.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/InPlaceWrite.h"
#include "updates/platform/SecureRandom.h"

namespace aw::ClientLauncher {

namespace {

constexpr std::size_t kTokenBytes = 16;

// Only the player may read what tells the client that the launcher started
// it, and the client never reads half a token.
void WriteToken(const std::string& path, const std::string& token) {
    try {
        FileSystem::ReplaceDurably(path, AsBytes(token), FileAccess::OwnerOnly);
    } catch (const DiskFullError&) {
        // A full disk has no block for a new file, but an installed release
        // must still start: the last start's token has the same length, so
        // the new one takes its blocks. The client that reads it is started
        // only after the write.
        if (!OverwriteSameLength(path, AsBytes(token))) {
            throw;
        }
    }
}

}  // namespace

std::string ExecutableName(std::string_view platform) {
    return platform == "win-x64" ? "Ashfen.exe" : "ashfenwarden";
}

std::string TokenPath(std::string_view folder) {
    return FileSystem::Join(FileSystem::Join(folder, ".aw"), "launch");
}

Process Start(const std::string& folder, std::string_view platform) {
    const std::string token = LowerHex(RandomBytes(kTokenBytes));
    const std::string token_path = TokenPath(folder);
    FileSystem::CreateDirectories(FileSystem::Parent(token_path));
    WriteToken(token_path, token);

    ProcessStartInfo info;
    info.Executable = FileSystem::Join(folder, ExecutableName(platform));
    info.WorkingFolder = folder;
    info.Variables["AW_LAUNCH"] = token;
    info.NewProcessGroup = true;
    return Process::Start(info);
}

LaunchWatch WatchAsync(Process& process, std::chrono::nanoseconds window,
                       const std::stop_token& cancel) {
    const auto started = std::chrono::steady_clock::now();
    const TimedStopSource watch(cancel, window);
    const bool exited = process.WaitForExit(watch.Token());
    const auto ran = std::chrono::steady_clock::now() - started;
    if (exited) {
        return LaunchWatch{process.Pid(), true, process.ExitCode(), ran, process.Signal()};
    }
    ThrowIfCancelled(cancel);
    return LaunchWatch{process.Pid(), false, std::nullopt, ran};
}

}  // namespace aw::ClientLauncher
