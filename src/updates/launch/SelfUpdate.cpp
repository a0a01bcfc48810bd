/*
 * Finds a newer launcher build in the channel file, fetches, verifies and unpacks it, tests that
 * it starts, and launches a program in its place. Pick yields the version and file reference that
 * DownloadAsync takes; DownloadAsync gets a verified archive from Fetch, hands it to UnpackAsync
 * and returns the unpacked folder, which CheckStarts can then try. Archive and partial download
 * sit in a folder named by version, so a later call for the same version finds them again.
 */
#include "updates/launch/SelfUpdate.h"

#include <utility>

#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/format/LauncherVersion.h"
#include "updates/install/OwnFolders.h"
#include "updates/launch/FirstRun.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/Process.h"
#include "updates/trust/Hashing.h"

namespace aw {

namespace {

// True when the file at `path` exists and is exactly the signed build.
bool Matches(const std::string& path, const FileRef& file) {
    // The length is compared first, so a file of another size is turned down without being read
    // for its hash.
    return FileSystem::FileLength(path) == file.Size && Hashing::Sha256File(path) == file.Sha256;
}

}  // namespace

SelfUpdate::SelfUpdate(std::shared_ptr<const IReleaseSource> source, std::string platform,
                       std::string launcher_folder)
    : source_(std::move(source)),
      platform_(std::move(platform)),
      launcher_folder_(std::move(launcher_folder)) {}

std::string SelfUpdate::ExecutableName(std::string_view platform) {
    return platform == "win-x64" ? "AshfenWarden.exe" : "ashfenwarden-launcher";
}

std::optional<LauncherUpdate> SelfUpdate::Pick(const ChannelFile& channel,
                                               std::string_view platform,
                                               std::string_view current_version) {
    if (!channel.Launcher) {
        return std::nullopt;
    }
    const auto current = LauncherVersion::Parse(current_version);
    const auto offered = LauncherVersion::Parse(channel.Launcher->Version);
    // An equal version is no update: with 1.4.0 running, an offered 1.4.0 or 1.3.9 gives nothing,
    // while 1.4.1 goes on to the platform lookup.
    if (!current || !offered || *offered <= *current) {
        return std::nullopt;
    }
    const auto file = channel.Launcher->Platforms.find(std::string(platform));
    if (file == channel.Launcher->Platforms.end()) {
        return std::nullopt;
    }
    return LauncherUpdate{channel.Launcher->Version, file->second};
}

std::string SelfUpdate::DownloadAsync(const LauncherUpdate& update,
                                      const IReleaseSource::Progress& progress,
                                      const std::stop_token& cancel) const {
    if (update.File.Size > kLargestBuild) {
        throw InvalidDataError("the launcher build is bigger than " + Decimal(kLargestBuild) +
                               " bytes");
    }
    const std::string state_folder = FileSystem::Join(launcher_folder_, ".aw-launcher");
    const std::string folder = FileSystem::Join(state_folder, update.Version);
    // Both levels are checked, outer first, before CreateDirectories or the download touches
    // either.
    for (const std::string* place : {&state_folder, &folder}) {
        OwnFolders::RefuseAt(*place, "launcher", "launcher folder");
    }
    FileSystem::CreateDirectories(folder);
    const std::string archive = Fetch(update, folder, progress, cancel);

    const std::string files = FileSystem::Join(folder, "files");
    // An earlier unpack may have stopped halfway, and UnpackAsync needs an empty folder. The
    // archive lies beside "files", not in it, so it survives this.
    FileSystem::RemoveTree(files, cancel);
    FileSystem::CreateDirectories(files);
    UnpackAsync(std::make_unique<File>(File::OpenRead(archive)), files, platform_, cancel);
    return files;
}

std::string SelfUpdate::Fetch(const LauncherUpdate& update, const std::string& folder,
                              const IReleaseSource::Progress& progress,
                              const std::stop_token& cancel) const {
    const std::string archive = FileSystem::Join(folder, "launcher.tar.zst");
    // A reused archive returns here without any call to `progress`.
    if (Matches(archive, update.File)) {
        return archive;
    }
    const std::string part = archive + ".part";
    // The source reports only what it fetches, so a caller's running sum has
    // to start at the resumed offset.
    const auto resumed = FileSystem::FileLengthNotFollowing(part);
    // With 40 of 100 bytes already in the part, this reports 40 and the source's later chunks
    // bring the sum to 100. An empty part, or one longer than the build, is not reported.
    if (progress && resumed && *resumed >= 1 && *resumed <= update.File.Size) {
        progress(*resumed);
    }
    source_->DownloadAsync(update.File.Path, part, update.File.Size, progress, cancel);
    // The whole part is hashed, resumed bytes included. A mismatch deletes it, since resuming from
    // wrong bytes could never give the signed hash.
    if (!Matches(part, update.File)) {
        FileSystem::RemoveFile(part, cancel);
        throw InvalidDataError(update.File.Path + " does not match the signed channel file");
    }
    // The archive's name is given only after the check, and the move replaces an archive that
    // failed Matches above.
    FileSystem::Move(part, archive, true, cancel);
    return archive;
}

void SelfUpdate::CheckStarts(const std::string& folder, std::string_view platform,
                             std::string_view version, std::chrono::nanoseconds limit) {
    // `version` only fills the error message; it is not compared with the answer.
    if (!FirstRun::AskVersion(FileSystem::Join(folder, ExecutableName(platform)), limit)) {
        throw InvalidDataError("launcher " + std::string(version) +
                               " does not start here (it did not say its version); the "
                               "running launcher stays");
    }
}

void SelfUpdate::StartInstead(const std::string& exe, const std::vector<std::string>& arguments,
                              const std::string& variable_name, const std::string& variable_value) {
    ProcessStartInfo info;
    info.Executable = exe;
    info.Arguments = arguments;
    // The path is made full first, so that a bare file name also has a parent folder.
    info.WorkingFolder = FileSystem::Parent(FileSystem::FullPath(exe));
    info.Variables[variable_name] = variable_value;
    Process::StartDetached(info);
}

}  // namespace aw
