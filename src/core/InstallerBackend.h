#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/IDispatcher.h"
#include "core/ILauncherBackend.h"
#include "updates/base/LogSink.h"
#include "updates/install/Installer.h"
#include "updates/trust/Signing.h"

namespace aw {

// The view model's backend over the real engine: one Installer bound to one
// install folder, whose long operations run on worker threads (RunBlocking)
// and come back through `dispatcher`, the client's start and watch, and the
// good-run marker (<Client>/.aw/good-run: the release version that last ran
// past the watch, written without a line end). Every successful Apply
// deletes the marker.
//
// Lives as long as the window. The work it starts keeps what it uses alive
// itself (the Installer, the source), so the backend may go before a worker
// ends; the dispatcher may not.
class InstallerBackend final : public ILauncherBackend {
public:
    // Called after each successful check with its channel file; a text it
    // gives is logged (UpdateAddress::Remember).
    using Remember = std::function<std::optional<std::string>(const ChannelFile&)>;

    // `root` is the install folder's full path. `self_update_path` none turns
    // the launcher's self-update off; given, its folder is the launcher
    // folder that a self-update swaps files in. `log` (may be empty) gets
    // the backend's and the engine's lines from any thread, as may
    // `remember` (may be empty). `trusted_keys` none trusts the built-in
    // release keys. Throws InvalidArgumentError when `source` is null.
    InstallerBackend(IDispatcher& dispatcher, std::shared_ptr<IReleaseSource> source,
                     std::string platform, std::string launcher_version, std::string root,
                     std::optional<std::string> self_update_path,
                     std::vector<std::string> restart_args, LogSink log = {},
                     std::optional<Signing::KeyTable> trusted_keys = std::nullopt,
                     Remember remember = {});

    std::string Root() const override { return root_; }
    void SetRoot(std::string root) override { root_ = std::move(root); }
    const std::shared_ptr<IReleaseSource>& Source() const override { return source_; }
    const std::string& Platform() const override { return platform_; }
    const std::string& LauncherVersion() const override { return launcher_version_; }
    const std::optional<std::string>& SelfUpdatePath() const override { return self_update_path_; }
    const std::vector<std::string>& RestartArgs() const override { return restart_args_; }
    std::string Client() const override;

    std::unique_ptr<FolderHold> OpenFolder() override;
    // Logs the remember function's line after a check that gives a plan.
    Task<UpdatePlan> CheckAsync(std::stop_token cancel) override;
    Task<std::optional<std::string>> ReadNotesAsync(ChannelFile channel,
                                                    std::stop_token cancel) override;
    // Reports each chunk at once on the thread that wrote it, as Downloading
    // samples of the build's file name with Done = FileDone = the bytes so
    // far and Total = FileTotal = the build's size; logs "launcher <version>
    // -> <new version>" once swapped in. Throws InvalidOperationError "the
    // launcher's self-update is off" without a self-update path, and the
    // errors of SelfUpdate's DownloadAsync and Apply.
    Task<void> SelfUpdateAsync(LauncherUpdate update, ProgressSink progress,
                               std::stop_token cancel) override;
    // Throws what RunningClients::In throws.
    std::int32_t RunningClients() override;
    Task<void> DownloadAsync(UpdatePlan plan, ProgressSink progress,
                             std::stop_token cancel) override;
    // Deletes the marker after a successful apply; a marker that cannot be
    // deleted is logged ("could not delete <path>: <message>"), as the
    // release is in place all the same. Throws Installer::Apply's errors,
    // the marker then unchanged.
    InstallReport Apply(const UpdatePlan& plan) override;
    Task<std::string> RollbackAsync() override;
    Task<std::vector<std::string>> RepairAsync(ProgressSink progress,
                                               std::stop_token cancel) override;
    std::unique_ptr<IClientRun> StartClient() override;

    std::string GoodRunPath() const override;
    // The marker's text as UTF-8 (invalid bytes as U+FFFD), trimmed of white
    // space; none when there is no marker or it cannot be read (IoError).
    // Throws AccessDeniedError.
    std::optional<std::string> LastGoodRun() const override;
    // Replaces the marker durably; does not create ".aw". Logs "could not
    // write <path>: <message>" for IoError or AccessDeniedError.
    void MarkGoodRun(std::string_view version) override;

    // The folder a self-update swaps files in: that of the self-update path,
    // or "" when there is none.
    const std::string& LauncherFolder() const noexcept { return launcher_folder_; }

private:
    class ClientRun;
    class HeldLock;

    // Runs `action`; an IoError or AccessDeniedError of it is logged as
    // `what`, ": " and its message instead of thrown.
    void LogDiskRefusal(const std::string& what, const std::function<void()>& action) const;

    IDispatcher& dispatcher_;
    std::shared_ptr<IReleaseSource> source_;
    std::string platform_;
    std::string launcher_version_;
    std::string root_;
    std::optional<std::string> self_update_path_;
    std::vector<std::string> restart_args_;
    LogSink log_;
    Remember remember_;
    std::string launcher_folder_;
    std::shared_ptr<Installer> installer_;
};

}  // namespace aw
