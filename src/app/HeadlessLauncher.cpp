#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "app/Headless.h"
#include "app/Program.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/launch/LauncherLock.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"

namespace aw::Headless {

namespace {

constexpr std::array<std::string_view, 1> kPackOption = {"install-launcher-pack"};
// Done by the first run already: a restart that did them again would roll
// back twice, or repair twice.
constexpr std::array<std::string_view, 2> kDoneOnce = {"rollback", "repair"};

// The longest a new build may take to say its version before it is put in
// place.
constexpr std::chrono::seconds kStartLimit{20};

// The arguments a local pack restarts with: the pack option and its value
// left out, or "--version" when nothing is left.
std::vector<std::string> PackRestartArguments(std::span<const std::string> args) {
    std::vector<std::string> kept = RestartArguments(args, kPackOption);
    if (kept.empty()) {
        kept.emplace_back("--version");
    }
    return kept;
}

// The arguments a self-update restarts with. Without any left, "--headless"
// keeps the restart in the console, where the window would open.
std::vector<std::string> UpdateRestartArguments(std::span<const std::string> args) {
    std::vector<std::string> kept = RestartArguments(args, kDoneOnce);
    if (kept.empty()) {
        kept.emplace_back("--headless");
    }
    return kept;
}

// Starts the launcher at `exe`, just swapped in, in this one's place. When the
// system cannot start it, the old executable goes back and the error passes
// on: the run goes on with the launcher that runs now.
void Restart(const std::string& exe, const std::vector<std::string>& arguments,
             const std::string& version) {
    const Program& program = Program::Current();
    try {
        SelfUpdate::StartInstead(exe, arguments, "AW_LAUNCHER_UPDATED", version);
    } catch (const Error& error) {
        SelfUpdate::PutBack(FileSystem::Parent(exe), program.Platform());
        throw IoError("launcher " + version + " could not be started (" + error.what() +
                      "); the running launcher is back in its place");
    }
}

// Downloads, checks and swaps in `update` under the launcher folder's lock,
// and restarts. False when another launcher holds the lock.
bool Swap(const std::shared_ptr<IReleaseSource>& source, const LauncherUpdate& update,
          const std::string& exe, std::span<const std::string> args,
          const std::stop_token& cancel) {
    const Program& program = Program::Current();
    const std::string folder = FileSystem::Parent(exe);
    // Made first: nothing that can fail comes between the swap and the restart.
    const std::vector<std::string> arguments = UpdateRestartArguments(args);
    const std::optional<LauncherLock> lock = LauncherLock::TryTake(folder);
    if (!lock) {
        Say("launcher: another launcher is updating the launcher in " + folder +
            "; going on without its update");
        return false;
    }
    const std::string files =
        SelfUpdate(source, program.Platform(), folder).DownloadAsync(update, {}, cancel);
    SelfUpdate::CheckStarts(files, program.Platform(), update.Version, kStartLimit);
    SelfUpdate::Apply(folder, files, program.Platform(), true);
    Say("launcher " + update.Version + " is in place; restarting it");
    Restart(exe, arguments, update.Version);
    return true;
}

// The channel file, or none when it is refused: the client's update reads it
// again and says why.
std::optional<ChannelFile> ReadChannel(const std::shared_ptr<IReleaseSource>& source,
                                       const std::stop_token& cancel) {
    const Program& program = Program::Current();
    Installer reader(source, program.Platform(), std::nullopt, {}, 8);
    try {
        return reader.ReadChannelAsync(cancel);
    } catch (const UpdateRefusedException&) {
        return std::nullopt;
    }
}

}  // namespace

bool SelfUpdateAsync(const std::shared_ptr<IReleaseSource>& source, bool check,
                     std::span<const std::string> args, const std::stop_token& cancel) {
    const Program& program = Program::Current();
    const std::optional<std::string>& exe = program.SelfUpdatable();
    if (!exe) {
        return false;
    }
    const std::optional<ChannelFile> channel = ReadChannel(source, cancel);
    if (!channel) {
        return false;
    }
    // A launcher that was just updated never updates itself again in the
    // same start, which keeps two builds from restarting each other forever.
    if (const std::optional<std::string>& updated = program.Updated()) {
        if (*updated != program.Version()) {
            Say("this launcher is " + program.Version() + " after updating to " + *updated +
                "; not updating again");
        }
        return false;
    }
    const std::optional<LauncherUpdate> update =
        SelfUpdate::Pick(*channel, program.Platform(), program.Version());
    if (!update) {
        return false;
    }
    Say("launcher: " + program.Version() + " -> " + update->Version + ", " +
        Bytes(update->File.Size));
    if (check) {
        return false;
    }
    // A launcher that cannot update itself still updates and starts the
    // client; a stop by Ctrl+C is no failure of the update and passes on.
    try {
        return Swap(source, *update, *exe, args, cancel);
    } catch (const Error& error) {
        Say(std::string("launcher update failed: ") + error.what());
        return false;
    }
}

int InstallLauncherPack(const std::string& pack, std::span<const std::string> args) {
    const Program& program = Program::Current();
    const std::optional<std::string>& exe = program.SelfUpdatable();
    if (!exe) {
        throw InvalidOperationError(
            "this is not an installed launcher (AshfenWarden next to its files)");
    }
    const std::string launcher_folder = FileSystem::Parent(*exe);
    const std::string folder = FileSystem::Join(
        FileSystem::Join(FileSystem::Join(launcher_folder, ".aw-launcher"), "local"), "files");
    const LauncherLock lock = LauncherLock::TakeNow(launcher_folder);
    FileSystem::RemoveTree(folder);
    FileSystem::CreateDirectories(folder);
    SelfUpdate::UnpackAsync(std::make_unique<File>(File::OpenRead(pack)), folder,
                            program.Platform(), {});
    SelfUpdate::CheckStarts(folder, program.Platform(), "from " + pack, kStartLimit);
    const std::vector<std::string> names =
        SelfUpdate::Apply(launcher_folder, folder, program.Platform(), true);
    Say("installed " + Decimal(static_cast<std::int64_t>(names.size())) + " launcher files from " +
        pack + "; restarting");
    Restart(*exe, PackRestartArguments(args), "local");
    return kExitDone;
}

}  // namespace aw::Headless
