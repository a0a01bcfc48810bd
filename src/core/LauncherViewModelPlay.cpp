#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ErrorKinds.h"
#include "core/LauncherViewModel.h"
#include "updates/base/Decimal.h"
#include "updates/install/Installer.h"
#include "updates/launch/ClientLauncher.h"

namespace aw {

namespace {

// How long the client ran, in whole seconds (at least 1, at most the 32-bit
// maximum).
std::int64_t SecondsRan(const LaunchWatch& watch) {
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(watch.Ran).count();
    return std::clamp<std::int64_t>(seconds, 1, std::numeric_limits<std::int32_t>::max());
}

}  // namespace

Task<void> LauncherViewModel::PlayAsync() {
    // Once the window is closed, nothing starts the game.
    if (busy_ || !installed_ || Token().stop_requested()) {
        co_return;
    }
    if (pending_) {
        Choose("dismissed");
    }
    SetBusy(true);
    std::optional<InstalledState> ready;
    std::exception_ptr error;
    try {
        ready = co_await ReadyToPlayAsync();
    } catch (...) {
        error = std::current_exception();
    }
    const bool start = !error && ready && !Token().stop_requested();
    if (!start) {
        SetBusy(false);
    }
    if (error) {
        if (IsAnyOf<OperationCancelledError>(error) && Token().stop_requested()) {
            co_return;
        }
        if (!IsAnyOf<Error>(error)) {
            std::rethrow_exception(error);
        }
        // The folder stays as the failure left it; "Try again" tries to
        // finish it again, and plays when that works.
        SetInstalled(ReadInstalledOrKeepFault());
        Fail("Ashfen Warden did not start", FolderFault(error), &LauncherViewModel::PlayAsync);
        co_return;
    }
    if (start) {
        co_await StartAndWatchAsync(*std::move(ready));
    }
}

Task<std::optional<InstalledState>> LauncherViewModel::ReadyToPlayAsync() {
    // The client runs without the lock, as another launcher's client does:
    // it is let go before the start.
    static_cast<void>(co_await OpenFolderAsync(Then::Play));
    // Another launcher may have changed the folder since the window read it,
    // or the change just finished: what starts, and what the window names,
    // is what is installed now.
    SetInstalled(ReadInstalledOrKeepFault());
    if (!installed_) {
        // "Try again" runs the start flow, which installs the release or
        // shows why the installed state cannot be read.
        Fail(InstalledFaultStatus("Ashfen Warden did not start"),
             installed_error_ ? InstalledFault() : backend_.Client() + ": nothing is installed");
        co_return std::nullopt;
    }
    co_return *installed_;
}

Task<void> LauncherViewModel::StartAndWatchAsync(InstalledState installed) {
    std::optional<LaunchWatch> watch;
    std::exception_ptr error;
    try {
        Show(aw::Phase::Launching, aw::Tone::Normal, "Starting Ashfen Warden",
             "client/" + ClientLauncher::ExecutableName(backend_.Platform()) + " (" +
                 installed.Version + ")");
        const std::unique_ptr<IClientRun> run = backend_.StartClient();
        const double watch_seconds = std::chrono::duration<double>(options_.Watch).count();
        Show(aw::Phase::Running, aw::Tone::Ok, "Ashfen Warden " + installed.Version + " is running",
             "Process " + Decimal(run->Pid()) + "; watching its first " +
                 Decimal(std::llround(watch_seconds)) + " s");
        // The buttons work again while the client runs.
        SetBusy(false);
        watch = co_await run->WatchAsync(options_.Watch, Token());
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        SetBusy(false);
        if (!(IsAnyOf<OperationCancelledError>(error) && Token().stop_requested())) {
            Show(aw::Phase::Failed, aw::Tone::Bad, "Ashfen Warden did not start",
                 Short(error) + ". Repair files checks every file.");
        }
        co_return;
    }
    co_await AfterWatchAsync(installed, *watch);
}

Task<void> LauncherViewModel::AfterWatchAsync(const InstalledState& installed,
                                              const LaunchWatch& watch) {
    const std::string& version = installed.Version;
    if (!watch.Crashed()) {
        // A folder that another launcher began to change meanwhile is no
        // release that ran.
        if (!BetweenReleases()) {
            backend_.MarkGoodRun(version);
        }
        // Another state shown meanwhile stays on screen.
        if (phase_ == aw::Phase::Running) {
            if (watch.ExitedEarly) {
                Show(aw::Phase::Ready, aw::Tone::Ok, "Ashfen Warden closed", "Release " + version);
            } else {
                Show(aw::Phase::Ready, aw::Tone::Ok, "Ashfen Warden " + version + " is running",
                     "Process " + Decimal(watch.Pid));
            }
        }
        co_return;
    }
    const std::int64_t seconds = SecondsRan(watch);
    std::optional<std::string> target;
    bool ran_before = false;
    std::exception_ptr error;
    try {
        target = Installer::RollbackTarget(backend_.Client());
        ran_before = target && backend_.LastGoodRun() == version;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (!IsLocalFileFault(error)) {
            std::rethrow_exception(error);
        }
        // Whether a rollback could help is unknown: the crash is shown with
        // the reason, as Play's other failures are.
        Show(aw::Phase::Crashed, aw::Tone::Bad, "Ashfen Warden closed unexpectedly",
             Short(error) + ". Repair files checks every file.");
        co_return;
    }
    if (target && !ran_before) {
        Show(aw::Phase::Crashed, aw::Tone::Bad, "Ashfen Warden closed unexpectedly",
             "Right after the update to " + version);
        std::string text = "Ashfen Warden closed " + Decimal(seconds) + " second" +
                           (seconds == 1 ? "" : "s") + " after starting, right after updating to " +
                           version + ". The previous release is still on this PC.";
        std::vector<Choice> choices;
        choices.push_back({"rollback", "Roll back to " + *target, true});
        choices.push_back({"retry", "Start again", false});
        Task<std::string> question = Ask(aw::Tone::Bad, std::move(text), std::move(choices));
        const std::string answer = co_await question;
        if (answer == "rollback") {
            co_await RollbackAsync(true);
        } else if (answer == "retry") {
            co_await PlayAsync();
        }
        co_return;
    }
    const std::string ending =
        watch.Signal ? ", " + KilledBy(*watch.Signal)
                     : ", with code " + (watch.ExitCode ? Decimal(*watch.ExitCode) : std::string());
    Show(aw::Phase::Crashed, aw::Tone::Bad, "Ashfen Warden closed unexpectedly",
         "After " + Decimal(seconds) + " s" + ending + ". Repair files checks every file.");
}

Task<void> LauncherViewModel::RollbackAsync(bool play_afterwards) {
    if (busy_ || !installed_) {
        co_return;
    }
    const std::string from = installed_->Version;
    SetBusy(true);
    std::exception_ptr error;
    try {
        Show(aw::Phase::RollingBack, aw::Tone::Normal, "Rolling back",
             "To " + Installer::RollbackTarget(backend_.Client()).value_or("") +
                 ", from the backup on this PC");
        const FolderChange change(*this);
        const std::string version = co_await backend_.RollbackAsync();
        SetInstalled(ReadInstalled());
        Observe(LoadNotesAsync(version, false, std::nullopt));
        Show(aw::Phase::Ready, aw::Tone::Ok, "Back on " + version,
             from + " is skipped on this PC until a newer release");
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // The rollback may have finished another cut-off change first.
        SetInstalled(ReadInstalledOrKeepFault());
        Show(aw::Phase::Failed, aw::Tone::Bad, "The rollback failed", Short(error));
    }
    SetBusy(false);
    if (!error && play_afterwards) {
        co_await PlayAsync();
    }
}

}  // namespace aw
