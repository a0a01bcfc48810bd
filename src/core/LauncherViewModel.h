#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Command.h"
#include "core/Completion.h"
#include "core/Event.h"
#include "core/IDispatcher.h"
#include "core/ILauncherBackend.h"
#include "core/LauncherOptions.h"
#include "core/Phase.h"
#include "core/ProgressMeter.h"
#include "core/Prompt.h"
#include "core/RateMeter.h"
#include "core/Task.h"
#include "core/Tone.h"
#include "updates/base/Cancellation.h"
#include "updates/format/ChannelFile.h"
#include "updates/format/InstalledState.h"
#include "updates/format/LauncherUpdate.h"
#include "updates/format/UpdatePlan.h"

namespace aw {

// The window's model: every value the window shows, as properties with
// change notification; the commands behind its buttons; the question box;
// the progress panel, refreshed by Tick; the release notes; and the settings
// panel. The window binds each property through its getter (and
// SetInstallFolder for the folder text box), refreshing it when
// PropertyChanged names it, starts StartAsync when it opens, calls Tick every
// 200 ms and Close when it closes.
//
// Everything here runs on the UI thread, the thread of `dispatcher`; every
// flow resumes there after each wait, and the events are raised there. Worker
// threads only hand progress samples to the view model's ProgressMeter. The
// backend and the dispatcher must outlive the view model, and the dispatcher
// must keep running until the flows have ended after Close.
class LauncherViewModel {
public:
    // Reads the monotonic clock whose seconds feed the transfer rate.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // One answer of a question: its id, its button's label, and whether it
    // is the main answer.
    struct Choice {
        std::string Id;
        std::string Label;
        bool Primary = false;
    };

    // Reads the installed state of the backend's client folder; a state that
    // cannot be read (damaged, or refused by the disk) leaves Installed none
    // and is shown by StartAsync. Starts no flow.
    LauncherViewModel(ILauncherBackend& backend, IDispatcher& dispatcher,
                      LauncherOptions options = {}, Clock now = std::chrono::steady_clock::now);
    LauncherViewModel(const LauncherViewModel&) = delete;
    LauncherViewModel& operator=(const LauncherViewModel&) = delete;

    // --- Events (raised on the UI thread) ---

    // A property changed; its name as the getter's ("Status", "IsBad").
    Event<std::string_view> PropertyChanged;
    // The application must end: a new launcher has been started instead.
    Event<> ExitRequested;
    // One line of the view model's own: states, questions, answers, and the
    // lines of the flows.
    Event<std::string_view> Log;

    // --- Properties ---

    // The installed release, or none. Notified as "Installed".
    const std::optional<InstalledState>& Installed() const noexcept { return installed_; }
    // The installed version, or "not installed".
    const std::string& VersionText() const noexcept { return version_text_; }
    // The status line; "Starting" at first.
    const std::string& Status() const noexcept { return status_; }
    // The line under the status.
    const std::string& Detail() const noexcept { return detail_; }
    aw::Phase Phase() const noexcept { return phase_; }
    // A change notifies "Tone", then "IsOk", "IsWarn" and "IsBad".
    aw::Tone Tone() const noexcept { return tone_; }
    bool IsOk() const noexcept { return tone_ == aw::Tone::Ok; }
    bool IsWarn() const noexcept { return tone_ == aw::Tone::Warn; }
    bool IsBad() const noexcept { return tone_ == aw::Tone::Bad; }
    // The progress panel is shown.
    bool ShowProgress() const noexcept { return show_progress_; }
    // The whole operation's progress, 0 to 100.
    double Overall() const noexcept { return overall_; }
    // Overall as "42%".
    const std::string& Percent() const noexcept { return percent_; }
    // The file in hand.
    const std::string& FileName() const noexcept { return file_name_; }
    // The file in hand's progress, 0 to 100.
    double FileProgress() const noexcept { return file_progress_; }
    // "1.5 MB of 3.0 MB · 512.0 KB/s", with the files checked first while
    // repair checks.
    const std::string& BytesText() const noexcept { return bytes_text_; }
    // "12 s left", or "".
    const std::string& EtaText() const noexcept { return eta_text_; }
    // The open question, or none. A change notifies "Prompt", then
    // "HasPrompt".
    const std::optional<aw::Prompt>& Prompt() const noexcept { return prompt_; }
    bool HasPrompt() const noexcept { return prompt_.has_value(); }
    const std::string& NewsTitle() const noexcept { return news_title_; }
    const std::string& NewsText() const noexcept { return news_text_; }
    // The settings panel's folder text box; written back by the window.
    const std::string& InstallFolder() const noexcept { return install_folder_; }
    void SetInstallFolder(std::string folder);
    // Why the settings could not be saved, or none.
    const std::optional<std::string>& SettingsError() const noexcept { return settings_error_; }
    // The settings panel is open (the main panel hidden). A change notifies
    // "ShowSettings", then "CanPlay", "CanRepair" and "CanOpenSettings".
    bool ShowSettings() const noexcept { return show_settings_; }
    // A flow owns the window. A change notifies "Busy", then "CanPlay",
    // "CanRepair" and "CanOpenSettings".
    bool Busy() const noexcept { return busy_; }
    bool CanPlay() const noexcept { return !busy_ && installed_ && !show_settings_; }
    bool CanRepair() const noexcept { return CanPlay(); }
    bool CanOpenSettings() const noexcept { return !busy_ && !show_settings_; }
    // The game's files are being changed (an install, a rollback, a repair,
    // or the end of a change that was cut off): a process that ended now
    // would leave them between two releases. A change notifies
    // "ChangingFolder". A window that is closed meanwhile stays until this is
    // false, saying why.
    bool ChangingFolder() const noexcept { return changing_ > 0; }
    // "Launcher 1.0.5"; never notified.
    std::string LauncherVersionText() const;

    // --- Commands (they can always execute) ---

    // Observes PlayAsync.
    const aw::Command& PlayCommand() const noexcept { return play_command_; }
    // Observes RepairAsync.
    const aw::Command& RepairCommand() const noexcept { return repair_command_; }
    // OpenSettings.
    const aw::Command& SettingsCommand() const noexcept { return settings_command_; }
    // SaveSettings.
    const aw::Command& SaveSettingsCommand() const noexcept { return save_settings_command_; }
    // CloseSettings.
    const aw::Command& CancelSettingsCommand() const noexcept { return cancel_settings_command_; }

    // --- For the window ---

    // Opens the client folder (waiting while another launcher holds it, and
    // finishing a change that was cut off), reads the installed state anew,
    // checks, updates the launcher and the client, and shows the outcome;
    // returns at once while a flow owns the window. An installed state that
    // cannot be read is shown as a failure, naming the file.
    Task<void> StartAsync();
    // Lets `flow` run on without waiting for it. Every flow that nobody
    // awaits (the window's start, the commands, the retry after "Try
    // again") goes through here, so that no error is lost: an unexpected
    // error is logged as "internal error: <type>: <message>" and shown as a
    // failure. A cancellation is no fault.
    void Observe(Task<void> flow);
    // Refreshes the progress panel from the latest sample.
    void Tick();
    // Ends every flow's waits; a pending question is answered
    // "window-closed". For good: the view model stays closed, and no flow
    // starts the game any more. While the folder is being changed, the
    // change runs to its end and the state says that the launcher closes
    // then (ChangingFolder).
    void Close();

    // --- Flows ---

    // Finishes a change of the folder that was cut off (waiting while
    // another launcher holds the folder), reads the installed state again,
    // then starts that client and watches it; after a crash offers the
    // rollback. A change that cannot be finished is a failure whose "Try
    // again" plays again; nothing installed any more, or a state that cannot
    // be read, is one whose "Try again" runs StartAsync. Nothing starts
    // after Close.
    Task<void> PlayAsync();
    // Restores the previous release from its backup, then plays when
    // `play_afterwards`.
    Task<void> RollbackAsync(bool play_afterwards);
    // Checks every installed file and fetches the broken ones, with a Stop
    // answer.
    Task<void> RepairAsync();

    // --- What the flows use (public for tests that drive them) ---

    // Sets the state and logs "[<phase>] <status> · <detail>" (also when
    // nothing changed).
    void Show(aw::Phase phase, aw::Tone tone, std::string status, std::string detail);
    // Logs `line`.
    void Say(std::string_view line);
    // Opens a question, settling a pending one as "dismissed", and logs
    // "? <text> [<labels joined by " / ">]". The task gives the answer: a
    // choice's id, or "dismissed", "window-closed" or "clients-closed".
    Task<std::string> Ask(aw::Tone tone, std::string text, std::vector<Choice> choices);
    // Settles the pending question with `id`, closes the prompt and logs
    // "> <id>" (not after Close: the window is gone, nobody answered);
    // nothing without a pending question.
    void Choose(std::string_view id);
    // Shows an empty progress panel and forgets earlier samples.
    void StartProgress();
    // A last Tick, then hides the panel.
    void StopProgress();
    // Shows the installed version's notes title ("What's new in ..." or the
    // welcome) without waiting.
    void ShowInstalledNotes();
    // Shows the title and "Release <version>." for `version`, then the notes
    // of `channel` when it offers that version; only the newest load writes.
    Task<void> LoadNotesAsync(std::string version, bool welcome,
                              std::optional<ChannelFile> channel);
    // Opens the settings panel with the backend's install folder.
    void OpenSettings();
    // Checks and saves the typed folder, then checks the new folder.
    void SaveSettings();
    // Closes the settings panel.
    void CloseSettings();

    // True for the errors that mean the server could not be reached: an
    // HTTP request error, an HTTP status, any cancellation (time limits
    // among them).
    static bool Offline(const std::exception_ptr& error);
    // The error's message, cut to 240 UTF-16 code units and "…".
    static std::string Short(const std::exception_ptr& error);
    // Both as full paths without trailing '\' or '/', compared ignoring case.
    static bool PathsEqual(std::string_view a, std::string_view b);

private:
    template <class Value>
    bool Set(Value& field, Value value, std::string_view name);
    void Changed(std::string_view name);
    void ButtonsChanged();
    void SetTone(aw::Tone tone);
    void SetBusy(bool busy);
    void SetPrompt(std::optional<aw::Prompt> prompt);
    void SetShowProgress(bool show);
    void SetShowSettings(bool show);
    void SetInstalled(std::optional<InstalledState> state);
    void UpdateVersionText();
    std::optional<InstalledState> ReadInstalled() const;
    // ReadInstalled, keeping a fault of the local file in installed_error_
    // (none then) for StartAsync to show.
    std::optional<InstalledState> ReadInstalledOrKeepFault();
    // The failure's detail for installed_error_, naming the file (and, for a
    // damaged one, what to do).
    std::string InstalledFault() const;
    // The failure's status for installed_error_, or `otherwise` when the
    // file is not damaged but cannot be read.
    std::string InstalledFaultStatus(std::string otherwise) const;
    // Where the backend's workers hand progress samples.
    ProgressSink Meter();
    std::stop_token Token() const noexcept { return stop_.get_token(); }
    std::string InstalledVersion() const;
    double ElapsedSeconds() const;
    void ShowStage(const InstallProgress& sample);
    // Observe's watcher, which owns itself.
    Task<void> ObserveAsync(Task<void> flow);
    // The text of an unexpected error: its type and its message.
    static std::string ErrorText(const std::exception_ptr& error);

    // Counts one change of the game's files while it lives (ChangingFolder).
    class FolderChange {
    public:
        explicit FolderChange(LauncherViewModel& model);
        ~FolderChange();
        FolderChange(const FolderChange&) = delete;
        FolderChange& operator=(const FolderChange&) = delete;

    private:
        LauncherViewModel& model_;
    };
    // What comes after the folder is open, for the states shown meanwhile.
    enum class Then { Check, Play };
    // Takes the folder lock and finishes a change that was cut off, on a
    // worker; while another launcher holds the lock, shows so and tries
    // again every poll interval. Remembers the change it found left in
    // unfinished_ until the folder is open. Throws OpenFolder's other errors
    // and OperationCancelledError.
    Task<std::unique_ptr<ILauncherBackend::FolderHold>> OpenFolderAsync(Then then);
    // "update to 2025.6.2.1": the change whose journal the folder holds, or
    // none (also when the journal cannot be read).
    std::optional<std::string> LeftChange() const;
    // Short(error), saying first which cut-off change it kept from being
    // finished, when it did.
    std::string FolderFault(const std::exception_ptr& error) const;

    // StartAsync's steps.
    Task<void> CheckAndUpdateAsync(std::unique_ptr<ILauncherBackend::FolderHold>& hold);
    Task<void> InstallAsync(const UpdatePlan& plan);
    void HandleStartError(const std::exception_ptr& error);
    Task<bool> SelfUpdateAsync(LauncherUpdate update, std::stop_token token);
    Task<std::string> AskWhileClientsRunAsync(const UpdatePlan& plan, std::int32_t running);
    Task<void> WaitForClientsAsync(std::string detail, std::stop_token token);
    Task<void> PollUntilClosedAsync(std::stop_token token);
    void Refused(std::string_view message);
    // A flow that "Try again" runs.
    using Flow = Task<void> (LauncherViewModel::*)();
    void Fail(std::string status, std::string detail, Flow retry = &LauncherViewModel::StartAsync);
    Task<void> RetryWhenAskedAsync(Task<std::string> answer, Flow retry);

    // PlayAsync's and RepairAsync's steps.
    // The release to start once the folder is whole, or none when a failure
    // is shown.
    Task<std::optional<InstalledState>> ReadyToPlayAsync();
    // Starts `installed`, with Busy held, and lets go of Busy once it runs.
    Task<void> StartAndWatchAsync(InstalledState installed);
    Task<void> AfterWatchAsync(const InstalledState& installed, const LaunchWatch& watch);
    // True when a journal lies in the folder (or it cannot be told): the
    // folder is between two releases, and a run on it proves nothing.
    bool BetweenReleases() const;
    Task<void> RepairFilesAsync(std::shared_ptr<LinkedStopSource> stop);
    void ShowRepaired(const std::vector<std::string>& repaired);
    void HandleRepairError(const std::exception_ptr& error, const LinkedStopSource& stop);
    // Stops the repair when the answer is "stop" and the repair still runs.
    static Task<void> StopWhenAskedAsync(Task<std::string> question,
                                         std::weak_ptr<LinkedStopSource> stop);

    ILauncherBackend& backend_;
    IDispatcher& dispatcher_;
    LauncherOptions options_;
    Clock now_;
    std::chrono::steady_clock::time_point started_;
    ProgressMeter meter_;
    RateMeter rate_;
    std::stop_source stop_;
    std::optional<Completion<std::string>> pending_;
    std::int32_t notes_generation_ = 0;
    // Tick's memory of the stage since StartProgress.
    std::optional<InstallPhase> stage_;
    // The changes of the game's files under way.
    int changing_ = 0;
    // The cut-off change that OpenFolderAsync found, until the folder is open.
    std::optional<std::string> unfinished_;
    // The start flow has begun to download: a refusal then is no longer one
    // that changed nothing.
    bool downloaded_ = false;

    std::optional<InstalledState> installed_;
    // Why the installed state could not be read, until it is read again.
    std::exception_ptr installed_error_;
    std::string version_text_;
    std::string status_ = "Starting";
    std::string detail_;
    aw::Phase phase_ = aw::Phase::Idle;
    aw::Tone tone_ = aw::Tone::Normal;
    bool show_progress_ = false;
    double overall_ = 0;
    std::string percent_;
    std::string file_name_;
    double file_progress_ = 0;
    std::string bytes_text_;
    std::string eta_text_;
    std::optional<aw::Prompt> prompt_;
    std::string news_title_ = "What's new";
    std::string news_text_;
    std::string install_folder_;
    std::optional<std::string> settings_error_;
    bool show_settings_ = false;
    bool busy_ = false;

    aw::Command play_command_;
    aw::Command repair_command_;
    aw::Command settings_command_;
    aw::Command save_settings_command_;
    aw::Command cancel_settings_command_;
};

// Stores `value` and notifies `name` unless the stored value equals it (two
// NaN values count as equal).
template <class Value>
bool LauncherViewModel::Set(Value& field, Value value, std::string_view name) {
    if constexpr (std::is_floating_point_v<Value>) {
        if (field == value || (std::isnan(field) && std::isnan(value))) {
            return false;
        }
    } else if (field == value) {
        return false;
    }
    field = std::move(value);
    Changed(name);
    return true;
}

}  // namespace aw
