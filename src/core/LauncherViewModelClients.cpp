/*
 * Updates the launcher itself and holds back a release's download while clients run from the
 * folder. Both waits use one poll loop over the backend's count of running clients: the one with a
 * question races the loop against the player's answer, the other simply awaits it. The result of
 * the launcher's update steers the start flow: true ends it, false lets the client's update go on.
 */
#include "core/Delay.h"
#include "core/ErrorKinds.h"
#include "core/LauncherViewModel.h"
#include "core/Text.h"
#include "core/WhenAny.h"
#include "updates/base/Cancellation.h"
#include "updates/launch/SelfUpdate.h"

namespace aw {

Task<bool> LauncherViewModel::SelfUpdateAsync(LauncherUpdate update, std::stop_token token) {
    Show(aw::Phase::SelfUpdating, aw::Tone::Normal, "Updating the launcher to " + update.Version,
         Text::Bytes(update.File.Size));
    StartProgress();
    std::exception_ptr error;
    try {
        co_await backend_.SelfUpdateAsync(update, Meter(), token);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // The client's update goes on without the launcher's.
        if (!Offline(error) && !IsAnyOf<InvalidDataError, IoError, AccessDeniedError>(error)) {
            std::rethrow_exception(error);
        }
        StopProgress();
        Say("launcher update failed: " + Short(error));
        co_return false;
    }
    if (Token().stop_requested()) {
        // The player closed the window meanwhile: the new launcher is in
        // place for the next start, and no window opens again now.
        co_return true;
    }
    // Draws the last sample. Tick does nothing once the progress is hidden, so it has to run
    // first.
    Tick();
    SetShowProgress(false);
    Show(aw::Phase::Restarting, aw::Tone::Normal, "Restarting the launcher",
         "Launcher " + update.Version);
    SelfUpdate::StartInstead(*backend_.SelfUpdatePath(), backend_.RestartArgs(),
                             "AW_LAUNCHER_UPDATED", update.Version);
    ExitRequested.Raise();
    co_return true;
}

Task<std::string> LauncherViewModel::AskWhileClientsRunAsync(const UpdatePlan& plan,
                                                             std::int32_t running) {
    Show(aw::Phase::ClientsRunning, aw::Tone::Warn, "Update ready",
         Text::Clients(running) + " running from this folder");
    std::vector<Choice> choices = {{"wait", "Update when closed", true}};
    // Play needs an installed release, so a first install offers only the wait.
    if (installed_) {
        choices.push_back({"skip", "Play without updating", false});
    }
    Task<std::string> question =
        Ask(aw::Tone::Warn,
            plan.Channel.Version + " is ready (" + Text::Bytes(plan.DownloadBytes) +
                " to download). " + Text::Clients(running) +
                " running from this folder. The download starts when they are closed.",
            std::move(choices));
    // Linked to the window's token: the poll ends when the window closes as well as when the
    // question is answered first.
    LinkedStopSource poll_stop(Token());
    Task<void> poller = PollUntilClosedAsync(poll_stop.Token());
    const std::size_t first = co_await WhenAny(dispatcher_, question, poller);
    // Index 1 is the poller. A poller that failed does not count as closed clients: it falls
    // through to the await below, which throws its error.
    if (first == 1 && !poller.IsFaulted()) {
        // The question is still open here, so it is answered in the player's place.
        Choose("clients-closed");
        co_return "clients-closed";
    }
    poll_stop.RequestStop();
    try {
        co_await poller;
    } catch (const OperationCancelledError&) {
        // Stopped because the question was answered first.
    }
    co_return co_await question;
}

Task<void> LauncherViewModel::WaitForClientsAsync(std::string detail, std::stop_token token) {
    Show(aw::Phase::WaitingForClients, aw::Tone::Warn, "Waiting for the clients to close",
         Text::Clients(backend_.RunningClients()) + " running; " + detail);
    co_await PollUntilClosedAsync(std::move(token));
}

Task<void> LauncherViewModel::PollUntilClosedAsync(std::stop_token token) {
    // Counts before the first delay, so with no client running this returns at once. A stop
    // request ends the loop as an exception from Delay.
    while (backend_.RunningClients() > 0) {
        co_await Delay(dispatcher_, options_.Poll, token);
    }
}

}  // namespace aw
