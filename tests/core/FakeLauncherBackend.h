#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/Completion.h"
#include "core/IDispatcher.h"
#include "core/ILauncherBackend.h"
#include "updates/base/Cancellation.h"
#include "updates/base/Errors.h"
#include "updates/format/Format.h"
#include "updates/format/FormatJson.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {

// The installed state of `version` with no files.
inline InstalledState State(const std::string& version) {
    InstalledState state;
    state.Schema = 1;
    state.Version = version;
    state.Platform = "linux-x64";
    state.Files.emplace();
    return state;
}

// Report of an apply to `version`.
inline InstallReport Report(const std::string& version, std::int32_t added, std::int32_t replaced,
                            std::int32_t patched, std::int32_t seeds_kept = 0) {
    InstallReport report;
    report.Version = version;
    report.Added = added;
    report.Replaced = replaced;
    report.Patched = patched;
    report.SeedsKept = seeds_kept;
    return report;
}

// Writes installed.json of `version` with `files` plain files into the client
// folder, and the backup of `previous` that a rollback would restore.
inline void WriteInstalled(const std::string& client, const std::string& version,
                           std::optional<std::string> previous = std::nullopt, int files = 3) {
    InstalledState state = State(version);
    for (int i = 0; i < files; ++i) {
        (*state.Files)["data/file" + std::to_string(i)].Size = 1;
    }
    (*state.Files)["seed.cfg"].Seed = true;
    state.Previous = previous;
    FileSystem::CreateDirectories(FileSystem::Join(client, ".aw"));
    FileSystem::WriteAllBytes(Installer::InstalledPath(client), Format::Write(state));
    if (previous) {
        const std::string backup = FileSystem::Join(Installer::BackupRoot(client), *previous);
        FileSystem::CreateDirectories(backup);
        FileSystem::WriteAllBytes(FileSystem::Join(backup, "installed.json"),
                                  Format::Write(State(*previous)));
    }
}

// Writes the journal of a `kind` change to `to` that was cut off, whose steps
// are all still to run.
inline void WriteJournal(const std::string& client, const std::string& kind,
                         const std::string& to) {
    Journal journal;
    journal.Schema = 1;
    journal.Kind = kind;
    journal.To = to;
    journal.Source = Installer::StagingRoot(client) + "/" + to + "/files";
    journal.Backup = Installer::BackupRoot(client) + "/" + to;
    journal.Steps.emplace();
    journal.State = State(to);
    FileSystem::CreateDirectories(FileSystem::Join(client, ".aw"));
    FileSystem::WriteAllBytes(Installer::JournalPath(client), Format::Write(journal));
}

// A watch that saw the client exit at once with `code`.
inline LaunchWatch Exited(std::optional<std::int32_t> code,
                          std::chrono::nanoseconds ran = std::chrono::milliseconds(100)) {
    LaunchWatch watch;
    watch.Pid = 4242;
    watch.ExitedEarly = true;
    watch.ExitCode = code;
    watch.Ran = ran;
    return watch;
}

// A watch that saw a signal end the client.
inline LaunchWatch KilledBy(std::int32_t signal,
                            std::chrono::nanoseconds ran = std::chrono::milliseconds(100)) {
    LaunchWatch watch = Exited(std::nullopt, ran);
    watch.Signal = signal;
    return watch;
}

// A watch whose time ran out with the client still running.
inline LaunchWatch StillRunning() {
    LaunchWatch watch;
    watch.Pid = 4242;
    watch.Ran = std::chrono::seconds(60);
    return watch;
}

// A source that only names itself.
class NamedSource final : public IReleaseSource {
public:
    std::string Describe() const override { return "https://updates.test/updates/"; }
    Bytes ReadAsync(std::string_view, std::int64_t, const std::stop_token&) const override {
        throw IoError("not served");
    }
    void DownloadAsync(std::string_view, const std::string&, std::int64_t, const Progress&,
                       const std::stop_token&) const override {
        throw IoError("not served");
    }
};

// A backend whose every answer a test sets. Its operations run on the test's
// thread and end at once, except the one named by Hold, which waits until
// Release or until its token stops (then it is cancelled). Throwing
// behaviours are errors of the returned tasks. OpenFolder, like Apply, is
// called on a worker thread; a held "apply" blocks that thread until Release,
// and tells the dispatcher when it has begun to wait.
class FakeLauncherBackend final : public ILauncherBackend {
public:
    static constexpr std::int32_t kPid = 4242;

    FakeLauncherBackend(IDispatcher& dispatcher, std::string root)
        : dispatcher_(dispatcher), root_(std::move(root)) {}

    // --- What the test sets ---
    // The plans of successive checks; the last one repeats.
    std::vector<std::function<UpdatePlan()>> Checks;
    std::function<void()> Download = [] {};
    std::function<void()> SelfUpdate = [] {};
    std::function<std::vector<std::string>()> Repair = [] { return std::vector<std::string>(); };
    // Writes the plan's release as installed and reports 1 added and 1
    // replaced, 1 patched.
    std::function<InstallReport(const UpdatePlan&)> ApplyWith = [this](const UpdatePlan& plan) {
        WriteInstalled(Client(), plan.Channel.Version,
                       plan.Installed ? std::optional(plan.Installed->Version) : std::nullopt);
        return Report(plan.Channel.Version, 1, 1, 1);
    };
    // Restores the previous release; gives its version.
    std::function<std::string()> Rollback = [this] {
        const auto target = Installer::RollbackTarget(Client());
        if (!target) {
            throw InvalidOperationError(Client() + ": no backup of the release before it");
        }
        WriteInstalled(Client(), *target);
        return *target;
    };
    std::function<void()> Start = [] {};
    // The outcomes of successive watches; the last one repeats.
    std::vector<LaunchWatch> Watches = {Exited(0)};
    std::optional<std::string> Notes;
    // Thrown by OpenFolder before it takes the lock (a refusal, another
    // launcher's lock).
    std::exception_ptr OpenError;
    // Thrown by OpenFolder when a journal lies in the folder, which it
    // otherwise finishes: the journal's release becomes the installed one.
    std::exception_ptr RecoverError;
    std::int32_t Running = 0;
    std::exception_ptr RunningError;
    std::optional<std::string> SelfUpdateTo;
    // Thrown when the good-run marker is read.
    std::exception_ptr MarkerError;
    // "check", "download", "selfupdate", "repair", "rollback", "watch",
    // "notes" or "apply".
    std::string Hold;

    // Lets the held operation go on.
    void Release() {
        if (gate_) {
            gate_->Complete();
        }
        const std::lock_guard lock(apply_mutex_);
        apply_released_ = true;
        apply_released_changed_.notify_all();
    }
    // A held apply has begun and waits for Release.
    bool ApplyWaiting() const { return apply_waiting_.load(); }

    // --- What the test reads ---
    int LocksHeld = 0;
    int LocksHeldAtStart = -1;
    // Clients started.
    int Starts = 0;
    std::optional<std::string> Marker;
    // The sink of the last download or repair.
    ProgressSink Progress;

    // Reports `platform` instead of "linux-x64", whose path rules a test of
    // folders typed on this machine may not want.
    void UsePlatform(std::string platform) { platform_ = std::move(platform); }

    // --- ILauncherBackend ---
    std::string Root() const override { return root_; }
    void SetRoot(std::string root) override { root_ = std::move(root); }
    const std::shared_ptr<IReleaseSource>& Source() const override { return source_; }
    const std::string& Platform() const override { return platform_; }
    const std::string& LauncherVersion() const override { return version_; }
    const std::optional<std::string>& SelfUpdatePath() const override { return SelfUpdateTo; }
    const std::vector<std::string>& RestartArgs() const override { return args_; }
    std::string Client() const override { return FileSystem::Join(root_, "client"); }

    std::unique_ptr<FolderHold> OpenFolder() override {
        if (OpenError) {
            std::rethrow_exception(OpenError);
        }
        if (const std::optional<Journal> journal = Installer::ReadJournal(Client())) {
            if (RecoverError) {
                std::rethrow_exception(RecoverError);
            }
            WriteInstalled(Client(), journal->To);
            FileSystem::RemoveFile(Installer::JournalPath(Client()));
        }
        return std::make_unique<Hold_>(LocksHeld);
    }
    Task<UpdatePlan> CheckAsync(std::stop_token cancel) override {
        const std::size_t index = std::min(checks_++, Checks.size() - 1);
        return Step<UpdatePlan>("check", cancel, [this, index] { return Checks.at(index)(); });
    }
    Task<std::optional<std::string>> ReadNotesAsync(ChannelFile, std::stop_token cancel) override {
        return Step<std::optional<std::string>>("notes", cancel, [this] { return Notes; });
    }
    Task<void> SelfUpdateAsync(LauncherUpdate, ProgressSink, std::stop_token cancel) override {
        return Step<void>("selfupdate", cancel, [this] { SelfUpdate(); });
    }
    std::int32_t RunningClients() override {
        if (RunningError) {
            std::rethrow_exception(RunningError);
        }
        return Running;
    }
    Task<void> DownloadAsync(UpdatePlan, ProgressSink progress, std::stop_token cancel) override {
        Progress = std::move(progress);
        return Step<void>("download", cancel, [this] { Download(); });
    }
    InstallReport Apply(const UpdatePlan& plan) override {
        if (Hold == "apply") {
            std::unique_lock lock(apply_mutex_);
            apply_waiting_ = true;
            // Wakes a test that runs the dispatcher until the apply waits.
            dispatcher_.Post([] {});
            apply_released_changed_.wait(lock, [this] { return apply_released_; });
        }
        InstallReport report = ApplyWith(plan);
        Marker.reset();
        return report;
    }
    Task<std::string> RollbackAsync() override {
        return Step<std::string>("rollback", {}, [this] { return Rollback(); });
    }
    Task<std::vector<std::string>> RepairAsync(ProgressSink progress,
                                               std::stop_token cancel) override {
        Progress = std::move(progress);
        return Step<std::vector<std::string>>("repair", cancel, [this] { return Repair(); });
    }
    std::unique_ptr<IClientRun> StartClient() override {
        LocksHeldAtStart = LocksHeld;
        ++Starts;
        Start();
        const std::size_t index = std::min(watches_++, Watches.size() - 1);
        return std::make_unique<Run>(*this, Watches.at(index));
    }
    std::string GoodRunPath() const override { return Client() + "/.aw/good-run"; }
    std::optional<std::string> LastGoodRun() const override {
        if (MarkerError) {
            std::rethrow_exception(MarkerError);
        }
        return Marker;
    }
    void MarkGoodRun(std::string_view version) override { Marker = std::string(version); }

private:
    class Hold_ final : public FolderHold {
    public:
        explicit Hold_(int& held) : held_(held) { ++held_; }
        ~Hold_() override { --held_; }

    private:
        int& held_;
    };

    class Run final : public IClientRun {
    public:
        Run(FakeLauncherBackend& backend, LaunchWatch watch) : backend_(backend), watch_(watch) {}
        std::int32_t Pid() const override { return kPid; }
        Task<LaunchWatch> WatchAsync(std::chrono::nanoseconds, std::stop_token cancel) override {
            return backend_.Step<LaunchWatch>("watch", cancel, [watch = watch_] { return watch; });
        }

    private:
        FakeLauncherBackend& backend_;
        LaunchWatch watch_;
    };

    template <class T>
    Task<T> Step(std::string name, std::stop_token cancel, std::function<T()> body) {
        if (name == Hold) {
            Completion<> gate(dispatcher_);
            gate_ = gate;
            const std::stop_callback on_stop(cancel, [gate]() mutable { gate.Complete(); });
            co_await gate;
        }
        ThrowIfCancelled(cancel);
        co_return body();
    }

    IDispatcher& dispatcher_;
    std::string root_;
    std::shared_ptr<IReleaseSource> source_ = std::make_shared<NamedSource>();
    std::string platform_ = "linux-x64";
    std::string version_ = "1.0.5";
    std::vector<std::string> args_ = {"--window"};
    std::optional<Completion<>> gate_;
    std::mutex apply_mutex_;
    std::condition_variable apply_released_changed_;
    bool apply_released_ = false;
    std::atomic<bool> apply_waiting_ = false;
    std::size_t checks_ = 0;
    std::size_t watches_ = 0;
};

}  // namespace aw::test
