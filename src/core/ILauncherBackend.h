#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/Task.h"
#include "updates/format/ChannelFile.h"
#include "updates/format/InstallProgress.h"
#include "updates/format/InstallReport.h"
#include "updates/format/LauncherUpdate.h"
#include "updates/format/UpdatePlan.h"
#include "updates/launch/LaunchWatch.h"
#include "updates/transport/IReleaseSource.h"

namespace aw {

// One started game client, owned by whoever started it.
class IClientRun {
public:
    virtual ~IClientRun() = default;

    // The client's process id.
    virtual std::int32_t Pid() const = 0;

    // Watches the client for an early exit for at most `window` (see
    // ClientLauncher::WatchAsync), then lets go of the process, which keeps
    // running. Call it once. The task throws OperationCancelledError when
    // `cancel` stops first and IoError when the wait fails.
    virtual Task<LaunchWatch> WatchAsync(std::chrono::nanoseconds window,
                                         std::stop_token cancel) = 0;
};

// Everything the window's view model needs of the update engine, for one
// install folder. The view model calls every member on the UI thread except
// OpenFolder and Apply, which block (a recovery, an install) and which it
// calls on a worker thread while its flow waits, so that they may overlap
// the UI thread's calls. The members that return tasks do their work on
// worker threads and end through the UI thread's dispatcher; a token that
// has already stopped ends them as cancelled before any work starts. The
// other members run on the caller's thread: RunningClients blocks it
// briefly (a look at the process list). Progress sinks are called on worker
// threads.
// The engine's errors reach the caller unchanged through the tasks:
// UpdateRefusedException, InvalidDataError, IoError and its kinds
// (HttpStatusException, FilesInUseException), HttpRequestError,
// AccessDeniedError and OperationCancelledError.
class ILauncherBackend {
public:
    // A held lock on the client folder; destroying it releases the lock.
    class FolderHold {
    public:
        virtual ~FolderHold() = default;
    };

    virtual ~ILauncherBackend() = default;

    // The install folder, a full path; the client lives in its "client".
    // Changed only while no operation runs.
    virtual std::string Root() const = 0;
    virtual void SetRoot(std::string root) = 0;
    // Where releases come from.
    virtual const std::shared_ptr<IReleaseSource>& Source() const = 0;
    // The platform identifier ("linux-x64", "win-x64").
    virtual const std::string& Platform() const = 0;
    // The launcher's own version (three numbers).
    virtual const std::string& LauncherVersion() const = 0;
    // The launcher executable to restart into after a self-update; none
    // turns the launcher's self-update off.
    virtual const std::optional<std::string>& SelfUpdatePath() const = 0;
    // The arguments the restarted launcher gets.
    virtual const std::vector<std::string>& RestartArgs() const = 0;
    // Root joined with "client", read anew on every call.
    virtual std::string Client() const = 0;

    // Refuses a git checkout, creates the client folder, takes its lock and
    // finishes an interrupted change. Throws UpdateRefusedException (a git
    // checkout), FolderHeldException ("<folder>: another launcher is
    // updating this folder"), Recover's errors (with the lock released
    // again) and the file system's.
    virtual std::unique_ptr<FolderHold> OpenFolder() = 0;

    // The update check of the client folder (Installer::CheckAsync).
    virtual Task<UpdatePlan> CheckAsync(std::stop_token cancel) = 0;
    // The release notes of `channel`, or none (Installer::ReadNotesAsync).
    virtual Task<std::optional<std::string>> ReadNotesAsync(ChannelFile channel,
                                                            std::stop_token cancel) = 0;
    // Downloads `update`, unpacks it and swaps it in over the launcher's
    // files; neither starts the new launcher nor ends this process.
    // `progress` (may be empty) gets Downloading samples from worker threads.
    virtual Task<void> SelfUpdateAsync(LauncherUpdate update, ProgressSink progress,
                                       std::stop_token cancel) = 0;
    // The number of processes running from the client folder.
    virtual std::int32_t RunningClients() = 0;
    // Stages what `plan` needs (Installer::DownloadAsync); `progress` (may
    // be empty) is called on the engine's worker threads.
    virtual Task<void> DownloadAsync(UpdatePlan plan, ProgressSink progress,
                                     std::stop_token cancel) = 0;
    // Installs the staged release (Installer::Apply) and forgets the good
    // run. Blocks: the view model calls it on a worker thread, the only
    // member it calls off the UI thread.
    virtual InstallReport Apply(const UpdatePlan& plan) = 0;
    // Restores the previous release (Installer::Rollback); gives the version
    // now installed. Takes no token: a rollback is never cut off.
    virtual Task<std::string> RollbackAsync() = 0;
    // Checks every installed file and fetches the broken ones
    // (Installer::RepairAsync); gives the repaired paths.
    virtual Task<std::vector<std::string>> RepairAsync(ProgressSink progress,
                                                       std::stop_token cancel) = 0;
    // Starts the client (ClientLauncher::Start). Throws its errors
    // (FileNotFoundError for a missing client).
    virtual std::unique_ptr<IClientRun> StartClient() = 0;

    // The good-run marker: "<Client>/.aw/good-run", that is
    // "<Root>/client/.aw/good-run", moving with Root.
    virtual std::string GoodRunPath() const = 0;
    // The release that last ran past the watch, or none (also when the
    // marker cannot be read for an I/O error). Throws AccessDeniedError,
    // which the view model shows as the reason beside a crash.
    virtual std::optional<std::string> LastGoodRun() const = 0;
    // Records `version` as having run past the watch; a refusal of the disk
    // is logged, not thrown.
    virtual void MarkGoodRun(std::string_view version) = 0;
};

}  // namespace aw
