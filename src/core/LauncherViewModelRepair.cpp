/*
 * Checks the installed files against the release and fetches what is missing or changed.
 * RepairAsync guards the run, RepairFilesAsync does it, and errors come back to RepairAsync, which
 * reads the installed state again before it shows them. The Stop question runs beside the repair
 * as a flow of its own, tied to it only by a weak pointer to the stop source.
 */
#include <memory>

#include "core/ErrorKinds.h"
#include "core/LauncherViewModel.h"
#include "core/Text.h"
#include "updates/base/Cancellation.h"
#include "updates/base/Decimal.h"

namespace aw {

namespace {

constexpr std::string_view kStopQuestion =
    "Repair checks every file against the release and fetches the missing or changed ones. "
    "Your own settings are kept.";

// The installed files that repair re-hashes: no links, no seeds.
std::int32_t CheckedFiles(const InstalledState& installed) {
    // A list of 10 entries with 2 links and 1 seed gives 7; a state without a list gives 0.
    std::int32_t count = 0;
    if (installed.Files) {
        for (const auto& [path, entry] : *installed.Files) {
            count += !entry.Link && entry.Seed != true ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

Task<void> LauncherViewModel::RepairAsync() {
    if (busy_ || !installed_) {
        co_return;
    }
    if (pending_) {
        Choose("dismissed");
    }
    // Counted before busy_ is set, so the early return leaves the buttons working.
    const std::int32_t running = backend_.RunningClients();
    if (running > 0) {
        Show(aw::Phase::Ready, aw::Tone::Warn, "Close Ashfen Warden first",
             Text::Clients(running) + " running from this folder");
        co_return;
    }
    SetBusy(true);
    // Held here only: the Stop answer's watcher finds it gone once the
    // repair has ended.
    auto stop = std::make_shared<LinkedStopSource>(Token());
    std::exception_ptr error;
    try {
        co_await RepairFilesAsync(stop);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // The repair may have finished a cut-off change before it failed.
        SetInstalled(ReadInstalledOrKeepFault());
        HandleRepairError(error, *stop);
    }
    // The Stop question is known by its single "stop" action. Another question that was opened
    // meanwhile is not dismissed.
    const bool stop_question_open =
        prompt_ && prompt_->Actions->size() == 1 && prompt_->Actions->front().Id == "stop";
    if (stop_question_open && pending_) {
        Choose("dismissed");
    }
    stop.reset();
    SetBusy(false);
}

Task<void> LauncherViewModel::RepairFilesAsync(std::shared_ptr<LinkedStopSource> stop) {
    Show(aw::Phase::Repairing, aw::Tone::Normal, "Checking files",
         "Re-hashing " + Text::Files(CheckedFiles(*installed_)) + " of " + installed_->Version);
    StartProgress();
    // Observed and not awaited, so the question stays open while the repair below runs. The shared
    // pointer turns into a weak one in the call.
    Observe(StopWhenAskedAsync(
        Ask(aw::Tone::Normal, std::string(kStopQuestion), {{"stop", "Stop", false}}), stop));
    std::vector<std::string> repaired;
    {
        // The block ends the change as soon as the backend is done, also when it throws.
        const FolderChange change(*this);
        repaired = co_await backend_.RepairAsync(Meter(), stop->Token());
    }
    Tick();
    SetShowProgress(false);
    // A cut-off change that the repair finished first may have installed
    // another release than the one the window showed.
    SetInstalled(ReadInstalledOrKeepFault());
    ShowRepaired(repaired);
}

void LauncherViewModel::ShowRepaired(const std::vector<std::string>& repaired) {
    if (repaired.empty()) {
        Show(aw::Phase::Ready, aw::Tone::Ok, "Every file matches the release",
             "Release " + InstalledVersion());
        return;
    }
    const std::size_t count = repaired.size();
    std::string detail;
    // Names three files at most: five repaired ones read "a, b, c, …".
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 3); ++i) {
        detail += (i == 0 ? "" : ", ") + repaired[i];
    }
    if (count > 3) {
        detail += ", \xE2\x80\xA6";
    }
    Show(
        aw::Phase::Ready, aw::Tone::Ok,
        "Repaired " + Decimal(static_cast<std::int64_t>(count)) + " file" + (count == 1 ? "" : "s"),
        detail);
}

void LauncherViewModel::HandleRepairError(const std::exception_ptr& error,
                                          const LinkedStopSource& stop) {
    // The stop source is linked to the window's token, so a cancellation has two possible causes.
    // A closed window is tested first and shows nothing; the player's Stop is shown as a stopped
    // repair, not as a failed one.
    const bool cancelled = IsAnyOf<OperationCancelledError>(error);
    if (cancelled && Token().stop_requested()) {
        return;
    }
    StopProgress();
    if (cancelled && stop.StopRequested()) {
        Show(aw::Phase::Ready, aw::Tone::Warn, "Repair stopped", "No file was changed");
    } else {
        Show(aw::Phase::Failed, aw::Tone::Bad, "Repair failed", Short(error));
    }
}

Task<void> LauncherViewModel::StopWhenAskedAsync(Task<std::string> question,
                                                 std::weak_ptr<LinkedStopSource> stop) {
    const std::string answer = co_await question;
    // Any other answer, such as "dismissed", leaves the repair alone.
    if (answer == "stop") {
        if (const auto source = stop.lock()) {
            source->RequestStop();
        }
    }
}

}  // namespace aw
