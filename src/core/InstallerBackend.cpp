/*
 * Turns each launcher request into a call on one shared engine object. The long operations copy
 * what they need into a closure on the calling thread and give it to RunBlocking, so a later
 * SetRoot does not redirect work already started. OpenFolder, Apply and RunningClients run on the
 * caller's thread and block it. An update goes through them in order: OpenFolder takes the folder
 * lock, CheckAsync yields a plan, DownloadAsync stages it and Apply installs it, while the caller
 * keeps the returned hold.
 */
#include "core/InstallerBackend.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "core/RunBlocking.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/install/InstallFolder.h"
#include "updates/launch/LauncherLock.h"
#include "updates/launch/RunningClients.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

// The longest a new launcher build may take to say its version before it is
// put in place.
constexpr std::chrono::seconds kStartLimit{20};

// The part of a server path after its last '/'.
std::string LastSegment(std::string_view path) {
    // For example "builds/app.zip" gives "app.zip"; a path without '/' comes back whole, and one
    // that ends in '/' gives an empty string.
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// Ties the folder lock to the lifetime of the object the caller owns: destroying it through the
// FolderHold pointer destroys the member, which releases the lock.
class InstallerBackend::HeldLock final : public FolderHold {
public:
    explicit HeldLock(FolderLock lock) : lock_(std::move(lock)) {}

private:
    FolderLock lock_;
};

// Members are initialised in the order the class declares them, so launcher_folder_ and
// installer_, which read earlier members, must stay declared after them. An empty `log` becomes a
// sink that does nothing, which lets the rest of the class call log_ without testing it.
InstallerBackend::InstallerBackend(IDispatcher& dispatcher, std::shared_ptr<IReleaseSource> source,
                                   std::string platform, std::string launcher_version,
                                   std::string root, std::optional<std::string> self_update_path,
                                   std::vector<std::string> restart_args, LogSink log,
                                   std::optional<Signing::KeyTable> trusted_keys, Remember remember)
    : dispatcher_(dispatcher),
      source_(std::move(source)),
      platform_(std::move(platform)),
      launcher_version_(std::move(launcher_version)),
      root_(std::move(root)),
      self_update_path_(std::move(self_update_path)),
      restart_args_(std::move(restart_args)),
      log_(log ? std::move(log) : LogSink([](std::string_view) {})),
      remember_(std::move(remember)),
      launcher_folder_(self_update_path_ ? FileSystem::Parent(*self_update_path_) : ""),
      installer_(
          std::make_shared<Installer>(source_, platform_, std::move(trusted_keys), log_, 8)) {}

std::string InstallerBackend::Client() const {
    return InstallFolder::ClientFolder(root_);
}

std::unique_ptr<ILauncherBackend::FolderHold> InstallerBackend::OpenFolder() {
    // Read once, so that every step below works on the same folder.
    const std::string client = Client();
    // Comes before anything is created or locked, so a refused checkout is left as it was.
    Installer::RefuseGitCheckout(client);
    FileSystem::CreateDirectories(client);
    // Taken before Recover, so that two launchers never finish the same interrupted change at
    // once.
    FolderLock lock = FolderLock::Take(client);
    // A failed recovery releases the lock with `lock` on the way out.
    installer_->Recover(client);
    return std::make_unique<HeldLock>(std::move(lock));
}

Task<UpdatePlan> InstallerBackend::CheckAsync(std::stop_token cancel) {
    return RunBlocking(dispatcher_, std::move(cancel),
                       [installer = installer_, client = Client(), remember = remember_,
                        log = log_](const std::stop_token& token) {
                           UpdatePlan plan = installer->CheckAsync(client, token);
                           // Reached only when the check returned a plan; a check that throws
                           // leaves nothing to remember. This runs on the worker thread, not the
                           // UI thread.
                           if (remember) {
                               if (const auto message = remember(plan.Channel)) {
                                   log(*message);
                               }
                           }
                           return plan;
                       });
}

Task<std::optional<std::string>> InstallerBackend::ReadNotesAsync(ChannelFile channel,
                                                                  std::stop_token cancel) {
    return RunBlocking(
        dispatcher_, std::move(cancel),
        [installer = installer_, channel = std::move(channel)](const std::stop_token& token) {
            return installer->ReadNotesAsync(channel, token);
        });
}

Task<void> InstallerBackend::SelfUpdateAsync(LauncherUpdate update, ProgressSink progress,
                                             std::stop_token cancel) {
    // This function is no coroutine, so the error leaves the call itself instead of arriving
    // through the returned task.
    if (!self_update_path_) {
        throw InvalidOperationError("the launcher's self-update is off");
    }
    return RunBlocking(
        dispatcher_, std::move(cancel),
        [self = SelfUpdate(source_, platform_, launcher_folder_), folder = launcher_folder_,
         platform = platform_, log = log_,
         line = "launcher " + launcher_version_ + " -> " + update.Version,
         update = std::move(update), progress = std::move(progress)](const std::stop_token& token) {
            // Chunks may come from more than one thread.
            std::atomic<std::int64_t> total = 0;
            const std::string file = LastSegment(update.File.Path);
            const auto bytes = [&](std::int64_t count) {
                // fetch_add returns the sum before this chunk, so adding `count` gives the sum
                // including it: with 300 bytes counted, a chunk of 200 reports 500. Threads may
                // still deliver their samples out of order.
                const std::int64_t done = total.fetch_add(count) + count;
                if (progress) {
                    progress(InstallProgress{.Phase = InstallPhase::Downloading,
                                             .Done = done,
                                             .Total = update.File.Size,
                                             .File = file,
                                             .FileDone = total.load(),
                                             .FileTotal = update.File.Size});
                }
            };
            // One launcher at a time replaces the launcher's files.
            const LauncherLock lock = LauncherLock::TakeNow(folder);
            // The only step here that gets the token: a stop requested once the download has
            // returned no longer interrupts the check or the swap.
            const std::string files = self.DownloadAsync(update, bytes, token);
            // Must precede Apply: a build that fails this check throws here, while the launcher's
            // present files are still untouched.
            SelfUpdate::CheckStarts(files, platform, update.Version, kStartLimit);
            SelfUpdate::Apply(folder, files, platform, true);
            log(line);
        });
}

std::int32_t InstallerBackend::RunningClients() {
    // Before "::" the name RunningClients finds the class and not this method, because lookup
    // there ignores functions.
    return static_cast<std::int32_t>(RunningClients::In(Client()).size());
}

Task<void> InstallerBackend::DownloadAsync(UpdatePlan plan, ProgressSink progress,
                                           std::stop_token cancel) {
    // The plan moves into the closure because the work can outlast this call.
    return RunBlocking(dispatcher_, std::move(cancel),
                       [installer = installer_, client = Client(), plan = std::move(plan),
                        progress = std::move(progress)](const std::stop_token& token) {
                           installer->DownloadAsync(client, plan, progress, token);
                       });
}

InstallReport InstallerBackend::Apply(const UpdatePlan& plan) {
    // An exception here skips the marker's deletion, so the marker goes only after an install that
    // succeeded.
    InstallReport report = installer_->Apply(Client(), plan);
    const std::string marker = GoodRunPath();
    // The release is in place: a marker that stays is no failure of the
    // update, and names another release than the one now installed.
    LogDiskRefusal("could not delete " + marker, [&] { FileSystem::RemoveFile(marker); });
    return report;
}

Task<std::string> InstallerBackend::RollbackAsync() {
    // The empty stop token can never report a stop, and the closure ignores the one it is handed,
    // so a rollback that has begun runs to its end.
    return RunBlocking(dispatcher_, {},
                       [installer = installer_, client = Client()](const std::stop_token&) {
                           return installer->Rollback(client);
                       });
}

Task<std::vector<std::string>> InstallerBackend::RepairAsync(ProgressSink progress,
                                                             std::stop_token cancel) {
    return RunBlocking(dispatcher_, std::move(cancel),
                       [installer = installer_, client = Client(),
                        progress = std::move(progress)](const std::stop_token& token) {
                           // The paths the engine returns become the task's result unchanged.
                           return installer->RepairAsync(client, progress, token);
                       });
}

}  // namespace aw
