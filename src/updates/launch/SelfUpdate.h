#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "updates/base/Streams.h"
#include "updates/format/ChannelFile.h"
#include "updates/format/LauncherUpdate.h"
#include "updates/transport/IReleaseSource.h"

namespace aw {

// The launcher's update of its own files: picking a newer build from the
// channel file, downloading and unpacking it, moving it over the running
// launcher's files (files in use go aside under another name), starting the
// new launcher, and deleting the leftovers at the next start. The state lives
// in ".aw-launcher" inside the launcher folder. The callers hold the launcher
// folder's LauncherLock while they download, unpack and swap.
class SelfUpdate {
public:
    // The largest launcher build archive that is downloaded.
    static constexpr std::int64_t kLargestBuild = 268435456;
    // The most bytes a launcher pack may unpack to.
    static constexpr std::int64_t kLargestUnpacked = 805306368;

    // Bound to the release source, the platform identifier and the folder
    // that holds the running launcher's executable.
    SelfUpdate(std::shared_ptr<const IReleaseSource> source, std::string platform,
               std::string launcher_folder);

    // The launcher's own file name: "AshfenWarden.exe" for "win-x64" (exactly),
    // "ashfenwarden-launcher" for any other platform.
    static std::string ExecutableName(std::string_view platform);

    // The channel's launcher build for `platform` when its version is greater
    // than `current_version`; none when the channel has no launcher entry or
    // none for the platform, or either version is not three numbers.
    static std::optional<LauncherUpdate> Pick(const ChannelFile& channel, std::string_view platform,
                                              std::string_view current_version);

    // Downloads the build into ".aw-launcher/<version>/launcher.tar.zst"
    // (through ".part", resumed; an archive already there and verified is
    // reused without a request), and unpacks it into a fresh "files" folder
    // beside it, whose path it returns. `progress` (may be empty) gets the
    // byte count of a resumed part first, then each downloaded chunk's.
    // Throws OwnFolders::RefuseAt's refusal ("launcher", "launcher folder")
    // of a link or mount point at ".aw-launcher" or at the version's folder
    // in it, and InvalidDataError "the launcher build is bigger than 268435456
    // bytes" before writing anything, InvalidDataError "<server path> does
    // not match the signed channel file" (the part deleted), UnpackAsync's
    // errors, the source's errors, and OperationCancelledError.
    std::string DownloadAsync(const LauncherUpdate& update,
                              const IReleaseSource::Progress& progress,
                              const std::stop_token& cancel) const;

    // Unpacks a zstd-compressed tar `archive` (released on return) of plain,
    // regular files into the existing, empty `folder`, streaming each file,
    // and gives every written file its executable bit. Returns the names
    // written in ordinal order. Throws InvalidDataError "launcher pack:
    // <name> is not a regular file", "... is not a plain file name", "... is
    // refused or there twice", "launcher pack: more than 805306368 bytes",
    // "... is cut short", "launcher pack: no <executable name>"; the zstd and
    // tar errors of a damaged archive as they come (DecompressionError,
    // EndOfStreamError, InvalidDataError); the file system's errors; and
    // OperationCancelledError between entries and while copying. Files
    // written before a failure stay.
    static std::vector<std::string> UnpackAsync(std::unique_ptr<ReadableStream> archive,
                                                const std::string& folder,
                                                std::string_view platform,
                                                const std::stop_token& cancel);

    // Moves every file directly inside `source_folder` into `target_folder`,
    // the launcher executable last, each flushed to the disk and executable
    // first. With `aside`, a file already at the target keeps AsideName,
    // appended to ".aw-launcher/aside.txt" in `target_folder` (with the
    // platform's line end) before it changes: where the system lets a rename
    // replace a running program's file, the old file gets that name as a
    // second one and the new file is renamed over the target, so the target
    // name never goes missing; elsewhere (Windows) the old file is renamed
    // to it right before the new one moves in. Without `aside`, a file is
    // replaced. Returns the names in the order moved. Throws
    // InvalidDataError "<source_folder>: no <executable name>" before
    // anything moves, and the file system's errors (files moved so far stay
    // moved; a file gone aside whose replacement fails is back in place); a
    // symbolic link at aside.txt is never written through: IoError "<list>
    // is a link, which is not followed", before that file moves.
    static std::vector<std::string> Apply(const std::string& target_folder,
                                          const std::string& source_folder,
                                          std::string_view platform, bool aside);

    // Makes sure that the unpacked build in `folder` starts on this system
    // before anything of it is put in place: its executable, started there
    // with "--version" (FirstRun::AskVersion, at most `limit`), must answer
    // with a launcher version. So a build for another platform, or one that
    // fails at once, never replaces a launcher that starts. Throws
    // InvalidDataError "launcher <version> does not start here (it did not
    // say its version); the running launcher stays" otherwise.
    static void CheckStarts(const std::string& folder, std::string_view platform,
                            std::string_view version, std::chrono::nanoseconds limit);

    // Undoes the swap of the executable by the last Apply on `target_folder`
    // when the new launcher could not be started after all: the old
    // executable, under the aside name that aside.txt lists last (the
    // executable moves last), replaces the new one again. Throws IoError
    // "<target_folder>: no launcher executable lies aside" when the list names
    // none, and the file system's errors.
    static void PutBack(const std::string& target_folder, std::string_view platform);

    // The path to rename the existing file `path` to before it is replaced:
    // ".old" before its extension ("AshfenWarden.old.exe"); an existing file
    // of that name is deleted first, and when it cannot be deleted, ".old-"
    // and 8 random lower-case hexadecimal digits instead. Throws the file
    // system's errors other than a failed deletion.
    static std::string AsideName(const std::string& path);

    // Deletes what earlier swaps left in `launcher_folder`: the aside files
    // listed in aside.txt (plain names holding ".old"; the list keeps only
    // those that could not be deleted) and every folder of ".aw-launcher"
    // but those named by a launcher version newer than `current_version`
    // (each deleted without following a link inside); then ".aw-launcher"
    // itself when empty. A link or mount point at ".aw-launcher" is left as
    // it is, with nothing listed or deleted through it: returns 0. Returns
    // how many aside files are still there. Failures to delete single files and folders are
    // swallowed; those of reading or writing aside.txt or of removing
    // ".aw-launcher" are thrown (IoError, AccessDeniedError).
    static std::int32_t Cleanup(const std::string& launcher_folder,
                                std::string_view current_version);

    // Starts `exe` directly with `arguments` as they are, in the folder that
    // holds it, with this process's environment and `variable_name` set to
    // `variable_value`, and lets it go. Throws Process::Start's errors.
    static void StartInstead(const std::string& exe, const std::vector<std::string>& arguments,
                             const std::string& variable_name, const std::string& variable_value);

private:
    // The build archive's path, after verifying or downloading it.
    std::string Fetch(const LauncherUpdate& update, const std::string& folder,
                      const IReleaseSource::Progress& progress,
                      const std::stop_token& cancel) const;

    std::shared_ptr<const IReleaseSource> source_;
    std::string platform_;
    std::string launcher_folder_;
};

}  // namespace aw
