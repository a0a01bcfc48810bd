/*
 * Holds the state the window shows and runs the question box that flows wait on. Setters store
 * through Set, which notifies only on a real change, and then name the properties computed from
 * that field. Ask parks a Completion in pending_ and suspends; Choose, Close or a newer Ask
 * completes it, and the flow resumes with that answer. Close also requests stop on stop_, whose
 * token tells the rest that the window is gone.
 */
#include "core/LauncherViewModel.h"

#include <memory>
#include <utility>

#include "core/ErrorKinds.h"
#include "updates/install/Installer.h"

namespace aw {

namespace {

// The separator of a state line: space, middle dot, space.
constexpr std::string_view kStateSeparator = " \xC2\xB7 ";

}  // namespace

// started_ is initialised by calling now_, so now_ must stay declared before it in the class. The
// commands capture this, which ties them to this one object.
LauncherViewModel::LauncherViewModel(ILauncherBackend& backend, IDispatcher& dispatcher,
                                     LauncherOptions options, Clock now)
    : backend_(backend),
      dispatcher_(dispatcher),
      options_(std::move(options)),
      now_(std::move(now)),
      started_(now_()),
      play_command_([this] { Observe(PlayAsync()); }),
      repair_command_([this] { Observe(RepairAsync()); }),
      settings_command_([this] { OpenSettings(); }),
      save_settings_command_([this] { SaveSettings(); }),
      cancel_settings_command_([this] { CloseSettings(); }) {
    // Assigned directly rather than through SetInstalled, since nobody can have subscribed to
    // PropertyChanged yet.
    installed_ = ReadInstalledOrKeepFault();
    UpdateVersionText();
}

void LauncherViewModel::Changed(std::string_view name) {
    if (PropertyChanged.HasSubscribers()) {
        PropertyChanged.Raise(name);
    }
}

// These three are computed from busy_, installed_ and show_settings_, so whatever changes one of
// those fields has to call this.
void LauncherViewModel::ButtonsChanged() {
    Changed("CanPlay");
    Changed("CanRepair");
    Changed("CanOpenSettings");
}

void LauncherViewModel::SetTone(aw::Tone tone) {
    if (Set(tone_, tone, "Tone")) {
        Changed("IsOk");
        Changed("IsWarn");
        Changed("IsBad");
    }
}

void LauncherViewModel::SetBusy(bool busy) {
    if (Set(busy_, busy, "Busy")) {
        ButtonsChanged();
    }
}

void LauncherViewModel::SetPrompt(std::optional<aw::Prompt> prompt) {
    if (Set(prompt_, std::move(prompt), "Prompt")) {
        Changed("HasPrompt");
    }
}

void LauncherViewModel::SetShowProgress(bool show) {
    Set(show_progress_, show, "ShowProgress");
}

void LauncherViewModel::SetShowSettings(bool show) {
    if (Set(show_settings_, show, "ShowSettings")) {
        ButtonsChanged();
    }
}

void LauncherViewModel::SetInstallFolder(std::string folder) {
    Set(install_folder_, std::move(folder), "InstallFolder");
}

// Stores without comparing, so "Installed" and the buttons are notified even for an equal state,
// while "VersionText" is notified only when its text differs.
void LauncherViewModel::SetInstalled(std::optional<InstalledState> state) {
    installed_ = std::move(state);
    Changed("Installed");
    UpdateVersionText();
    ButtonsChanged();
}

void LauncherViewModel::UpdateVersionText() {
    Set(version_text_, installed_ ? installed_->Version : std::string("not installed"),
        "VersionText");
}

std::optional<InstalledState> LauncherViewModel::ReadInstalled() const {
    return Installer::ReadInstalled(backend_.Client());
}

std::optional<InstalledState> LauncherViewModel::ReadInstalledOrKeepFault() {
    // Cleared first, so that a successful read leaves no fault from an earlier one.
    installed_error_ = nullptr;
    try {
        return ReadInstalled();
    } catch (...) {
        if (!IsLocalFileFault(std::current_exception())) {
            throw;
        }
        installed_error_ = std::current_exception();
    }
    return std::nullopt;
}

std::string LauncherViewModel::InstalledVersion() const {
    return installed_ ? installed_->Version : std::string();
}

std::string LauncherViewModel::LauncherVersionText() const {
    return "Launcher " + backend_.LauncherVersion();
}

void LauncherViewModel::Show(aw::Phase phase, aw::Tone tone, std::string status,
                             std::string detail) {
    Set(phase_, phase, "Phase");
    SetTone(tone);
    Set(status_, status, "Status");
    Set(detail_, detail, "Detail");
    std::string line = "[";
    line.append(ToString(phase)).append("] ").append(status);
    line.append(kStateSeparator).append(detail);
    Say(line);
}

void LauncherViewModel::Say(std::string_view line) {
    Log.Raise(line);
}

Task<std::string> LauncherViewModel::Ask(aw::Tone tone, std::string text,
                                         std::vector<Choice> choices) {
    if (pending_) {
        pending_->Complete("dismissed");
    }
    Completion<std::string> answer(dispatcher_);
    // The copy in pending_ settles the same question that this coroutine awaits below.
    pending_ = answer;
    auto actions = std::make_shared<std::vector<PromptAction>>();
    std::string labels;
    for (Choice& choice : choices) {
        labels += (labels.empty() ? "" : " / ") + choice.Label;
        // The id is copied into the command here because the next statement moves it out of
        // `choice`.
        aw::Command choose([this, id = choice.Id] { Choose(id); });
        actions->push_back(PromptAction{std::move(choice.Id), std::move(choice.Label),
                                        choice.Primary, std::move(choose)});
    }
    SetPrompt(aw::Prompt{text, tone, std::move(actions)});
    Say("? " + text + " [" + labels + "]");
    co_return co_await answer;
}

void LauncherViewModel::Choose(std::string_view id_text) {
    if (!pending_) {
        return;
    }
    // `id_text` may live in the prompt that closes below.
    const std::string id(id_text);
    // The completion is taken out and the prompt closed before the answer is given, so a flow that
    // asks again on resuming does not have its new question cleared by this call.
    Completion<std::string> answer = std::move(*pending_);
    pending_.reset();
    SetPrompt(std::nullopt);
    if (!Token().stop_requested()) {
        Say("> " + id);
    }
    answer.Complete(id);
}

void LauncherViewModel::Close() {
    if (stop_.stop_requested()) {
        return;
    }
    // Stop comes before the answer, so a flow resumed with "window-closed" already finds its token
    // stopped.
    stop_.request_stop();
    if (pending_) {
        pending_->Complete("window-closed");
    }
    if (ChangingFolder()) {
        // The change runs on to its end, which no answer can alter now.
        SetPrompt(std::nullopt);
        // Passing phase_ back keeps the current phase; only the tone and the texts change.
        Show(phase_, aw::Tone::Warn, "Closing once the files are in place",
             "The launcher finishes changing the game's files first, so that they are never "
             "left half-changed");
    }
}

// The sink captures this, so the view model must outlive every worker that still holds one. It
// touches nothing but meter_, as samples arrive on worker threads.
ProgressSink LauncherViewModel::Meter() {
    return [this](const InstallProgress& sample) { meter_.Report(sample); };
}

}  // namespace aw
