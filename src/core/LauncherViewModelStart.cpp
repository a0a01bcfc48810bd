/*
 * Runs the start flow: it opens the folder, checks for a release, updates the launcher first and
 * then the client. StartAsync owns the folder's hold and busy_ around the flow and hands errors to
 * HandleStartError, which picks the status to show. Refused and Fail end a run with a question;
 * its answer is awaited by a separate observed flow, so the failed run can finish and a retry
 * begins a new one.
 */
#include "core/ErrorKinds.h"
#include "core/LauncherViewModel.h"
#include "core/RunBlocking.h"
#include "core/Text.h"
#include "updates/base/Cancellation.h"
#include "updates/base/Decimal.h"
#include "updates/launch/SelfUpdate.h"

namespace aw {

namespace {

// "3 added, 1 replaced, 0 removed, 1 patched; 2 of your own files kept".
std::string ReportText(const InstallReport& report) {
    // These three counts are named even at 0, the two below only above 0.
    std::string text = Decimal(report.Added) + " added, " + Decimal(report.Replaced) +
                       " replaced, " + Decimal(report.Removed) + " removed";
    if (report.Patched > 0) {
        text += ", " + Decimal(report.Patched) + " patched";
    }
    if (report.SeedsKept > 0) {
        text += "; " + Decimal(report.SeedsKept) + " of your own files kept";
    }
    return text;
}

std::int32_t FileCount(const UpdatePlan& plan) {
    return static_cast<std::int32_t>(plan.ToFetch.size());
}

}  // namespace

Task<void> LauncherViewModel::StartAsync() {
    if (busy_) {
        co_return;
    }
    if (pending_) {
        Choose("dismissed");
    }
    SetBusy(true);
    // Refused words its message by this flag, so a value from an earlier run must not remain.
    downloaded_ = false;
    // Kept here and passed by reference: the flow can let the folder go early to start the game,
    // and this method lets it go after an error.
    std::unique_ptr<ILauncherBackend::FolderHold> hold;
    std::exception_ptr error;
    try {
        co_await CheckAndUpdateAsync(hold);
    } catch (...) {
        error = std::current_exception();
    }
    // The folder is free while a refusal or a failure is on screen.
    hold.reset();
    if (error) {
        HandleStartError(error);
    }
    // Lowered last. StartAsync and PlayAsync return at once while busy_ is set, so a retry can
    // work only from here on.
    SetBusy(false);
}

Task<void> LauncherViewModel::CheckAndUpdateAsync(
    std::unique_ptr<ILauncherBackend::FolderHold>& hold) {
    const std::stop_token token = Token();
    Show(aw::Phase::Checking, aw::Tone::Normal, "Checking for updates",
         backend_.Source()->Describe());
    hold = co_await OpenFolderAsync(Then::Check);
    if (phase_ != aw::Phase::Checking) {
        // A cut-off change was finished, or another launcher waited for.
        Show(aw::Phase::Checking, aw::Tone::Normal, "Checking for updates",
             backend_.Source()->Describe());
    }
    // What is on disk now: another launcher, a player or the change just
    // finished may have changed it since the window last read it.
    SetInstalled(ReadInstalledOrKeepFault());
    if (installed_error_) {
        // Repair needs the installed files' list, so only another folder
        // or a fixed file helps: the settings stay open to the player.
        Fail(InstalledFaultStatus("The update failed"), InstalledFault());
        co_return;
    }
    const UpdatePlan plan = co_await backend_.CheckAsync(token);
    SetInstalled(plan.Installed);
    const std::string& version = plan.Channel.Version;
    // Observed, so that slow notes do not hold up the update. For a skipped release the panel
    // names the installed version, and the welcome is for a first install only.
    Observe(LoadNotesAsync(plan.Skipped && installed_ ? installed_->Version : version,
                           !installed_ && !plan.UpToDate, plan.Channel));
    // Comes before the tests for an up-to-date or skipped client, so the launcher is updated even
    // when the client has nothing to install. SelfUpdateAsync relies on this check when it
    // dereferences the path.
    if (backend_.SelfUpdatePath()) {
        const auto update =
            SelfUpdate::Pick(plan.Channel, backend_.Platform(), backend_.LauncherVersion());
        if (update) {
            const bool restarted = co_await SelfUpdateAsync(*update, token);
            if (restarted) {
                co_return;
            }
        }
    }
    if (plan.UpToDate) {
        Show(aw::Phase::Ready, aw::Tone::Ok, "Up to date", "Release " + version);
        co_return;
    }
    if (plan.Skipped) {
        Show(aw::Phase::Ready, aw::Tone::Warn, "Staying on " + InstalledVersion(),
             version + " was rolled back on this PC; a newer release installs as usual");
        co_return;
    }
    // Asked before the download, which does not start while clients run unless they close or the
    // player agrees to wait.
    const std::int32_t running = backend_.RunningClients();
    if (running > 0) {
        const std::string answer = co_await AskWhileClientsRunAsync(plan, running);
        if (answer == "skip") {
            // PlayAsync opens the folder itself and returns at once while busy_ is set, so both
            // the hold and the flag are let go before the call.
            hold.reset();
            Show(aw::Phase::Ready, aw::Tone::Warn, version + " waits",
                 "It is downloaded the next time the launcher starts with no client open");
            SetBusy(false);
            co_await PlayAsync();
            co_return;
        }
        // The window may have closed while the question was open. This turns it into the
        // cancellation that HandleStartError drops in silence.
        ThrowIfCancelled(token);
        if (answer == "wait") {
            co_await WaitForClientsAsync("the download starts when they are closed", token);
        } else if (answer != "clients-closed") {
            // Another answer, such as "dismissed", ends the flow without a download.
            co_return;
        }
    }
    co_await InstallAsync(plan);
}

Task<void> LauncherViewModel::InstallAsync(const UpdatePlan& plan) {
    const std::stop_token token = Token();
    const bool fresh = !plan.Installed;
    const std::string& version = plan.Channel.Version;
    // A first install that comes in packs counts the packs; other plans count the files to fetch.
    const std::string what = fresh && !plan.Packs.empty()
                                 ? Decimal(static_cast<std::int64_t>(plan.Packs.size())) + " packs"
                                 : Text::Files(FileCount(plan));
    Show(aw::Phase::Downloading, aw::Tone::Normal,
         fresh ? "Installing Ashfen Warden " + version : "Downloading " + version,
         what + ", " + Text::Bytes(plan.DownloadBytes));
    StartProgress();
    // Set before the download, so that a refusal partway through is already told as one with
    // downloaded data.
    downloaded_ = true;
    co_await backend_.DownloadAsync(plan, Meter(), token);
    Tick();
    // Counted again, because a client may have been started during the download.
    if (backend_.RunningClients() > 0) {
        co_await WaitForClientsAsync("a client was started meanwhile; installing when it is closed",
                                     token);
    }
    Show(aw::Phase::Installing, aw::Tone::Normal, "Installing", Text::Files(FileCount(plan)));
    // Begins after the wait, so the folder counts as changing only while files are applied and the
    // result is read back.
    const FolderChange change(*this);
    const InstallReport report = co_await RunBlocking(
        dispatcher_, token,
        [&backend = backend_, &plan](const std::stop_token&) { return backend.Apply(plan); });
    // Takes the last sample while the progress is still shown.
    Tick();
    SetShowProgress(false);
    SetInstalled(ReadInstalled());
    Show(aw::Phase::Ready, aw::Tone::Ok, (fresh ? "Installed " : "Updated to ") + report.Version,
         ReportText(report));
}

void LauncherViewModel::HandleStartError(const std::exception_ptr& error) {
    // Only a closed window ends in silence. A cancellation without it goes on and is treated as
    // offline further down.
    if (IsAnyOf<OperationCancelledError>(error) && Token().stop_requested()) {
        return;
    }
    StopProgress();
    // A failed change may have left another state than the window read.
    SetInstalled(ReadInstalledOrKeepFault());
    if (unfinished_) {
        // Whatever kept the cut-off change from being finished, the folder
        // stays between two releases: nothing plays until it is finished.
        Fail("The update failed", FolderFault(error));
        return;
    }
    try {
        // Thrown again to reach the refusal's own message. The order of the tests matters: an
        // unfinished change goes first, as nothing can be played then, and a refusal goes before
        // the general kinds.
        std::rethrow_exception(error);
    } catch (const UpdateRefusedException& refusal) {
        ShowInstalledNotes();
        Refused(refusal.what());
        return;
    } catch (...) {
        // Judged below.
    }
    if (Offline(error)) {
        ShowInstalledNotes();
        // With a release installed, being offline is a warning without a question, since Play
        // still works. Without one the player gets "Try again".
        if (installed_) {
            Show(aw::Phase::Offline, aw::Tone::Warn, "Could not reach the update server",
                 "Playing " + installed_->Version +
                     "; the launcher checks again at the next start (" + Short(error) + ")");
        } else {
            Fail("Could not reach the update server", Short(error));
        }
    } else if (IsAnyOf<InvalidDataError>(error)) {
        Fail("A download did not match the signed release", Short(error));
    } else {
        Fail("The update failed", Short(error));
    }
}

void LauncherViewModel::Refused(std::string_view message) {
    Show(aw::Phase::Refused, aw::Tone::Bad, "Update refused",
         installed_ ? installed_->Version + " still starts" : std::string("Nothing is installed"));
    // With a download behind it the text says the data is kept; without one it says that nothing
    // changed. The sentence about Play is added when a release is installed.
    std::string text = "The update was refused: " + std::string(message) +
                       (downloaded_ ? ". What was downloaded is kept for the next try; no file "
                                      "of the game changed."
                                    : ". Nothing was downloaded and nothing on this PC changed.");
    if (installed_) {
        text += " Play starts " + installed_->Version + ".";
    }
    Observe(RetryWhenAskedAsync(Ask(aw::Tone::Bad, std::move(text), {{"retry", "Try again", true}}),
                                &LauncherViewModel::StartAsync));
}

void LauncherViewModel::Fail(std::string status, std::string detail, Flow retry) {
    Show(aw::Phase::Failed, aw::Tone::Bad, status, detail);
    // Callers choose what a retry runs: PlayAsync passes itself, so that "Try again" starts the
    // game and not the update check.
    Observe(RetryWhenAskedAsync(
        Ask(aw::Tone::Bad, status + ": " + detail, {{"retry", "Try again", true}}), retry));
}

Task<void> LauncherViewModel::RetryWhenAskedAsync(Task<std::string> answer, Flow retry) {
    const std::string chosen = co_await answer;
    // Other answers end the flow without a retry, as when a new run dismisses the open question.
    if (chosen == "retry") {
        co_await (this->*retry)();
    }
}

}  // namespace aw
