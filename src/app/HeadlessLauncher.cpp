#include <memory>
#include <vector>

#include "app/Headless.h"
#include "app/Program.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"

namespace aw::Headless {

namespace {

// The arguments a local pack restarts with: the pack option and its value
// left out, or "--version" when nothing is left.
std::vector<std::string> RestartArguments(std::span<const std::string> args) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--install-launcher-pack") {
            ++i;
        } else {
            kept.push_back(args[i]);
        }
    }
    if (kept.empty()) {
        kept.emplace_back("--version");
    }
    return kept;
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
    const std::string folder = FileSystem::Parent(*exe);
    const std::string files =
        SelfUpdate(source, program.Platform(), folder).DownloadAsync(*update, {}, cancel);
    SelfUpdate::Apply(folder, files, program.Platform(), true);
    Say("launcher " + update->Version + " is in place; restarting it");
    SelfUpdate::StartInstead(*exe, std::vector<std::string>(args.begin(), args.end()),
                             "AW_LAUNCHER_UPDATED", update->Version);
    return true;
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
    FileSystem::RemoveTree(folder);
    FileSystem::CreateDirectories(folder);
    SelfUpdate::UnpackAsync(std::make_unique<File>(File::OpenRead(pack)), folder,
                            program.Platform(), {});
    const std::vector<std::string> names =
        SelfUpdate::Apply(launcher_folder, folder, program.Platform(), true);
    Say("installed " + Decimal(static_cast<std::int64_t>(names.size())) + " launcher files from " +
        pack + "; restarting");
    SelfUpdate::StartInstead(*exe, RestartArguments(args), "AW_LAUNCHER_UPDATED", "local");
    return kExitDone;
}

}  // namespace aw::Headless
