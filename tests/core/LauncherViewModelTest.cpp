/*
 * Drives LauncherViewModel through its commands and async methods over a fake backend and compares
 * the properties, notifications and log lines that come out. Time is in the tests' hands:
 * dispatcher_ runs queued work when asked to, clock_ supplies the time behind download rates, and
 * backend_.Hold suspends a named backend step until Release. A typical test starts an operation,
 * runs the dispatcher until it is idle and reads the recorded lists, which Changed and Logged
 * empty as they return them. Progress takes a separate path: a sample handed to backend_.Progress
 * shows up at the next Tick.
 */
#include "core/LauncherViewModel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "FakeLauncherBackend.h"
#include "core/LauncherSettings.h"
#include "core/ManualDispatcher.h"
#include "support/TempDir.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/install/InstallFolder.h"

namespace aw {
namespace {

using namespace std::chrono_literals;

// A view model over a fake backend whose client folder holds release 1,
// with every notification and log line recorded.
class LauncherViewModelTest : public ::testing::Test {
protected:
    // Subscribes in the body, once all members exist: the handlers append to changed_ and log_,
    // which are declared after model_ and so are not yet built while model_ is being constructed.
    // Notifications and log lines from the model's own constructor are therefore not recorded.
    LauncherViewModelTest() {
        model_.PropertyChanged.Subscribe(
            [this](std::string_view name) { changed_.emplace_back(name); });
        model_.Log.Subscribe([this](std::string_view line) { log_.emplace_back(line); });
    }

    ~LauncherViewModelTest() override {
        // Closes the model and moves the dispatcher's time on by one Poll while all members are
        // alive, so that work due in that interval runs now. During member destruction it would be
        // too late, because changed_ and log_ go before model_ does.
        model_.Close();
        dispatcher_.Advance(LauncherOptions().Poll);
    }

    // The notifications and log lines since the last call.
    std::vector<std::string> Changed() { return std::exchange(changed_, {}); }
    std::vector<std::string> Logged() { return std::exchange(log_, {}); }

    // The declaration order from here on is the setup order. The installed release, the
    // dispatcher, the backend and its platform must be in place before model_ is built, which
    // takes the backend and the dispatcher and shows the installed version from the start.
    test::TempDir temp_;
    std::string root_ = temp_ / "root";
    std::string client_ = InstallFolder::ClientFolder(root_);
    // The comma operator runs WriteInstalled for its effect and stores true, which fixes the
    // moment of the write by the position of the member. platform_ below uses the same form.
    bool installed_ = (test::WriteInstalled(client_, "2025.6.1.1"), true);
    ManualDispatcher dispatcher_;
    test::FakeLauncherBackend backend_{dispatcher_, root_};
    // The folders typed into the settings are this machine's paths.
    bool platform_ = (backend_.UsePlatform(std::string(BuildSettings::Platform)), true);
    std::chrono::nanoseconds clock_{0};
    LauncherOptions options_{.SettingsFolder = temp_ / "launcher",
                             .LauncherFolder = temp_ / "launcher"};
    // The model reads the time through this lambda, so adding to clock_ moves the rate calculation
    // and leaves the dispatcher's own time where it was.
    LauncherViewModel model_{backend_, dispatcher_, options_,
                             [this] { return std::chrono::steady_clock::time_point(clock_); }};
    std::vector<std::string> changed_;
    std::vector<std::string> log_;
};

// StartAsync has not been called here, so these values come from construction alone.
TEST_F(LauncherViewModelTest, StartsWithTheInstalledRelease) {
    EXPECT_EQ(model_.VersionText(), "2025.6.1.1");
    EXPECT_EQ(model_.Status(), "Starting");
    EXPECT_EQ(model_.NewsTitle(), "What's new");
    EXPECT_EQ(model_.LauncherVersionText(), "Launcher 1.0.5");
    EXPECT_TRUE(model_.CanPlay());
    EXPECT_TRUE(model_.CanOpenSettings());
    EXPECT_EQ(model_.Phase(), Phase::Idle);
}

TEST_F(LauncherViewModelTest, ShowNotifiesOnlyWhatChangedButLogsEveryTime) {
    model_.Show(Phase::Ready, Tone::Warn, "Up to date", "Release 1");
    // One change of Tone announces all three flags derived from it, whichever of them took a new
    // value.
    EXPECT_EQ(Changed(), (std::vector<std::string>{"Phase", "Tone", "IsOk", "IsWarn", "IsBad",
                                                   "Status", "Detail"}));
    model_.Show(Phase::Ready, Tone::Warn, "Up to date", "Release 1");
    EXPECT_TRUE(Changed().empty());
    EXPECT_EQ(Logged(), (std::vector<std::string>{"[Ready] Up to date · Release 1",
                                                  "[Ready] Up to date · Release 1"}));
}

TEST_F(LauncherViewModelTest, ANewQuestionDismissesThePendingOneWithoutAnAnswerLine) {
    // At most one question is pending: the second Ask ends the first with "dismissed". That result
    // gets no "> " line in the log, unlike a button press, which is logged as "> retry" below.
    Task<std::string> first = model_.Ask(Tone::Warn, "First?", {{"a", "A", true}, {"b", "B"}});
    EXPECT_EQ(Changed(), (std::vector<std::string>{"Prompt", "HasPrompt"}));
    Task<std::string> second = model_.Ask(Tone::Bad, "Second?", {{"retry", "Try again", true}});
    dispatcher_.RunUntilIdle();
    EXPECT_EQ(first.Result(), "dismissed");
    EXPECT_EQ(model_.Prompt()->Text, "Second?");
    EXPECT_TRUE(model_.Prompt()->IsBad());
    EXPECT_EQ(Logged(), (std::vector<std::string>{"? First? [A / B]", "? Second? [Try again]"}));

    // The press clears the prompt at once but leaves the task waiting for the dispatcher, so code
    // that awaits the answer resumes with the prompt already gone.
    model_.Prompt()->Actions->at(0).Command.Execute();
    // The answer comes through the dispatcher, never inside the button's call.
    EXPECT_FALSE(second.IsDone());
    EXPECT_FALSE(model_.HasPrompt());
    dispatcher_.RunUntilIdle();
    EXPECT_EQ(second.Result(), "retry");
    EXPECT_EQ(Logged(), std::vector<std::string>{"> retry"});
}

TEST_F(LauncherViewModelTest, ChooseWithoutAQuestionDoesNothing) {
    model_.Choose("retry");
    EXPECT_TRUE(Changed().empty());
    EXPECT_TRUE(Logged().empty());
}

TEST_F(LauncherViewModelTest, CloseAnswersTheQuestionAndALaterChooseLogsNothing) {
    Task<std::string> question = model_.Ask(Tone::Normal, "Stop?", {{"stop", "Stop"}});
    // Close ends the task with its own answer but leaves the prompt in place; the later Choose
    // removes it.
    model_.Close();
    dispatcher_.RunUntilIdle();
    EXPECT_EQ(question.Result(), "window-closed");
    EXPECT_TRUE(model_.HasPrompt());
    // Drops the line that Ask logged, so that the check below sees what Choose adds and nothing
    // else.
    Logged();
    model_.Choose("stop");
    // Nobody answered: the window is gone.
    EXPECT_TRUE(Logged().empty());
    EXPECT_FALSE(model_.HasPrompt());
}

TEST_F(LauncherViewModelTest, BusyNotifiesTheButtons) {
    backend_.Checks = {[this] { return UpdatePlan{}; }};
    // The held check cannot finish, so the model is still busy when the properties are read.
    backend_.Hold = "check";
    model_.Observe(model_.StartAsync());
    const auto changed = Changed();
    const std::vector<std::string> busy = {"Busy", "CanPlay", "CanRepair", "CanOpenSettings"};
    // Searches for the four names as an unbroken run, since the start may announce other
    // properties before and after them. The buttons' properties must follow Busy directly and in
    // this order.
    EXPECT_TRUE(std::search(changed.begin(), changed.end(), busy.begin(), busy.end()) !=
                changed.end());
    EXPECT_FALSE(model_.CanPlay());
    EXPECT_FALSE(model_.CanOpenSettings());
}

TEST_F(LauncherViewModelTest, AnUnexpectedErrorOfACommandIsLoggedOnceAndShown) {
    // The command has no caller that could catch the error, so it surfaces twice in the log: once
    // with its type name for diagnosis, and once through the status, which carries the message
    // without the type.
    backend_.RunningError = std::make_exception_ptr(IoError("/proc: cannot be listed"));
    model_.RepairCommand().Execute();
    dispatcher_.RunUntilIdle();
    EXPECT_EQ(Logged(),
              (std::vector<std::string>{"internal error: aw::IoError: /proc: cannot be listed",
                                        "[Failed] Unexpected error · /proc: cannot be listed"}));
    EXPECT_TRUE(model_.IsBad());
}

TEST(LauncherViewModelStaticTest, ShortCutsLongMessagesAt240) {
    const auto error = [](std::string message) {
        return std::make_exception_ptr(IoError(std::move(message)));
    };
    // The limit applies to the message itself: 240 characters pass unchanged, while 241 are cut to
    // 240 and the ellipsis is added on top of those.
    EXPECT_EQ(LauncherViewModel::Short(error(std::string(240, 'x'))), std::string(240, 'x'));
    EXPECT_EQ(LauncherViewModel::Short(error(std::string(241, 'x'))), std::string(240, 'x') + "…");
}

TEST(LauncherViewModelStaticTest, OfflineMeansTheServerCouldNotBeReached) {
    EXPECT_TRUE(LauncherViewModel::Offline(std::make_exception_ptr(HttpRequestError("reset"))));
    // An HTTP error status counts as offline too, although a server did answer. Cancellations and
    // timeouts fall in the same group; disk errors and bad data do not, because they are not about
    // the connection.
    EXPECT_TRUE(
        LauncherViewModel::Offline(std::make_exception_ptr(HttpStatusException("404", false))));
    EXPECT_TRUE(LauncherViewModel::Offline(std::make_exception_ptr(OperationCancelledError())));
    EXPECT_TRUE(LauncherViewModel::Offline(std::make_exception_ptr(TimeoutError("stalled"))));
    EXPECT_FALSE(LauncherViewModel::Offline(std::make_exception_ptr(IoError("disk full"))));
    EXPECT_FALSE(LauncherViewModel::Offline(std::make_exception_ptr(InvalidDataError("hash"))));
}

TEST(LauncherViewModelStaticTest, PathsEqualIgnoresCaseAndTrailingSeparators) {
    EXPECT_TRUE(LauncherViewModel::PathsEqual("/Games/Ashfen/", "/games/ashfen"));
    // Case folding has to go beyond ASCII, as Ä and ä must match. The next case guards against a
    // comparison by prefix.
    EXPECT_TRUE(LauncherViewModel::PathsEqual("/games/ÄSH", "/games/äsh"));
    EXPECT_FALSE(LauncherViewModel::PathsEqual("/games/ashfen", "/games/ashfen2"));
}

// --- The progress panel ---

InstallProgress Sample(InstallPhase phase, std::int64_t done, std::int64_t total,
                       std::int32_t files = 0, std::int32_t files_total = 0) {
    InstallProgress sample;
    sample.Phase = phase;
    sample.Done = done;
    sample.Total = total;
    sample.File = "data/world.pak";
    // Half of done, so that the file's share differs from the overall one and a mix-up would show:
    // 250 of 1000 gives 125 of 1000 for the file, which is 12.5% against 25%.
    sample.FileDone = done / 2;
    sample.FileTotal = total;
    sample.Files = files;
    sample.FilesTotal = files_total;
    return sample;
}

class ProgressTest : public LauncherViewModelTest {
protected:
    // Starts a download whose progress the test hands in through the sink
    // that the view model gives the backend.
    ProgressTest() {
        // The plan offers a newer version than the installed one and does not set UpToDate, so the
        // model goes on from the check to the download.
        backend_.Checks = {[this] {
            UpdatePlan plan;
            plan.Channel.Version = "2025.6.2.1";
            plan.Installed = Installer::ReadInstalled(client_);
            plan.DownloadBytes = 1000;
            return plan;
        }};
        // With the download held, StartAsync stays unfinished and the panel stays up until a test
        // calls Release. The dispatcher must run first, because the sink exists only once the
        // model has reached the download.
        backend_.Hold = "download";
        model_.Observe(model_.StartAsync());
        dispatcher_.RunUntilIdle();
        // Throws away the notifications of the start, so that each test sees its own from an empty
        // list.
        Changed();
    }

    void Report(const InstallProgress& sample) { backend_.Progress(sample); }
};

TEST_F(ProgressTest, TickShowsTheLatestSample) {
    EXPECT_TRUE(model_.ShowProgress());
    Report(Sample(InstallPhase::Downloading, 250, 1000));
    model_.Tick();
    EXPECT_EQ(model_.Overall(), 25);
    EXPECT_EQ(model_.Percent(), "25%");
    EXPECT_EQ(model_.FileName(), "data/world.pak");
    EXPECT_EQ(model_.FileProgress(), 12.5);
    EXPECT_EQ(model_.BytesText(), "250 B of 1.0 KB");
    // A single sample gives no rate, so there is no time left to show. The text stays empty and
    // EtaText is absent from the notifications below.
    EXPECT_EQ(model_.EtaText(), "");
    EXPECT_EQ(Changed(), (std::vector<std::string>{"Overall", "Percent", "FileName", "FileProgress",
                                                   "BytesText"}));
    // Nothing new: nothing notified.
    model_.Tick();
    EXPECT_TRUE(Changed().empty());
}

TEST_F(ProgressTest, TotalsOfZeroAndCountsPastTheTotal) {
    // A total of zero must not be divided by; it reads as 0%.
    Report(Sample(InstallPhase::Downloading, 0, 0));
    model_.Tick();
    EXPECT_EQ(model_.Percent(), "0%");
    // A count past its total is capped: 1500 of 1000 would be 150% but shows as 100.
    Report(Sample(InstallPhase::Downloading, 1500, 1000));
    model_.Tick();
    EXPECT_EQ(model_.Overall(), 100);
    EXPECT_EQ(model_.Percent(), "100%");
}

TEST_F(ProgressTest, TheRateAndTimeLeftNeedASecondOfSamples) {
    Report(Sample(InstallPhase::Downloading, 100000, 1000000));
    model_.Tick();
    // Over these 2 s the count grows by 200000 bytes, which is 100000 bytes per second. The
    // remaining 700000 bytes then take 7 s. Units are decimal, so 1000000 bytes read as 1.0 MB.
    clock_ += 2s;
    Report(Sample(InstallPhase::Downloading, 300000, 1000000));
    model_.Tick();
    EXPECT_EQ(model_.BytesText(), "300.0 KB of 1.0 MB · 100.0 KB/s");
    EXPECT_EQ(model_.EtaText(), "7 s left");
}

TEST_F(ProgressTest, ANewStageStartsItsRateAfresh) {
    Report(Sample(InstallPhase::Checking, 100, 1000, 3, 10));
    model_.Tick();
    EXPECT_EQ(model_.BytesText(), "3 of 10 files · 100 B of 1.0 KB");
    // Enough time passes for a rate, and carrying the samples over would give 100 bytes in 2 s, or
    // 50 B/s. The text without a rate shows that the change of phase dropped the earlier sample.
    clock_ += 2s;
    Report(Sample(InstallPhase::Downloading, 200, 1000));
    model_.Tick();
    EXPECT_EQ(model_.BytesText(), "200 B of 1.0 KB");
}

TEST_F(ProgressTest, SamplesFromWorkerThreadsWhileTheDispatcherRuns) {
    constexpr int kWorkers = 8;
    constexpr int kChunks = 500;
    std::atomic<int> left = kWorkers;
    std::vector<std::jthread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int chunk = 1; chunk <= kChunks; ++chunk) {
                // The counts interleave across the workers, so samples arrive out of order. The
                // highest is 500 * 8 + 7 = 4007 of 4008, or 99.98%, which is shown rounded as
                // 100%.
                Report(Sample(InstallPhase::Downloading, chunk * kWorkers + w,
                              kWorkers * kChunks + kWorkers));
            }
            --left;
            // Wakes RunUntil so that it looks at its condition again. The post has to follow the
            // decrement: the other way round, the dispatcher could see the old value and get no
            // further wake-up from the last worker.
            dispatcher_.Post([] {});
        });
    }
    dispatcher_.RunUntil([&] {
        model_.Tick();
        return left == 0;
    });
    // Joins the workers before the final Tick. The condition above ticks before it reads left, so
    // the last samples can arrive between the two and still be waiting to be shown.
    workers.clear();
    model_.Tick();
    EXPECT_EQ(model_.Percent(), "100%");
    // Lets the held download finish, after which the update runs to its end and the panel closes.
    backend_.Release();
    dispatcher_.RunUntilIdle();
    EXPECT_FALSE(model_.ShowProgress());
    EXPECT_EQ(model_.Status(), "Updated to 2025.6.2.1");
}

TEST_F(LauncherViewModelTest, DuringARepairTheFetchReplacesTheStatus) {
    backend_.Hold = "repair";
    model_.Observe(model_.RepairAsync());
    dispatcher_.RunUntilIdle();
    // While the repair is still comparing files, its samples leave the status as it is.
    backend_.Progress(Sample(InstallPhase::Checking, 10, 100, 1, 3));
    model_.Tick();
    EXPECT_EQ(model_.Status(), "Checking files");
    // Nothing has been fetched yet, so the size in the detail comes from the sample's total:
    // 2500000 bytes, shown as 2.5 MB.
    backend_.Progress(Sample(InstallPhase::Downloading, 0, 2500000));
    model_.Tick();
    EXPECT_EQ(model_.Status(), "Repairing files");
    EXPECT_EQ(model_.Detail(), "Fetching the missing and changed files, 2.5 MB");
}

// --- Notes ---

TEST_F(LauncherViewModelTest, OnlyTheNewestNotesLoadWrites) {
    ChannelFile channel;
    channel.Version = "2025.6.2.1";
    backend_.Notes = "## Old";
    // The first load is stopped inside the backend. Clearing Hold afterwards affects later calls
    // only, so the second load overtakes it.
    backend_.Hold = "notes";
    Task<void> older = model_.LoadNotesAsync("2025.6.2.1", false, channel);
    backend_.Hold.clear();
    backend_.Notes = "## New";
    model_.Observe(model_.LoadNotesAsync("2025.6.2.1", false, channel));
    // The second load is through before the dispatcher runs, and the heading marks are gone from
    // its text.
    EXPECT_EQ(model_.NewsText(), "New");
    // Now the first load resumes and finishes normally, but it must leave the title and the text
    // of the newer one alone.
    backend_.Release();
    dispatcher_.RunUntilIdle();
    EXPECT_TRUE(older.IsDone());
    EXPECT_EQ(model_.NewsTitle(), "What's new in 2025.6.2.1");
    EXPECT_EQ(model_.NewsText(), "New");
}

// --- Settings ---

TEST_F(LauncherViewModelTest, ARefusedFolderKeepsThePanelOpen) {
    model_.SettingsCommand().Execute();
    EXPECT_TRUE(model_.ShowSettings());
    EXPECT_EQ(model_.InstallFolder(), root_);
    // An open settings panel blocks playing, even with a release installed.
    EXPECT_FALSE(model_.CanPlay());
    // Spaces alone count as no folder.
    model_.SetInstallFolder("  ");
    model_.SaveSettingsCommand().Execute();
    EXPECT_EQ(model_.SettingsError(), "Choose a folder.");
    EXPECT_TRUE(model_.ShowSettings());
    model_.CancelSettingsCommand().Execute();
    EXPECT_FALSE(model_.ShowSettings());
    EXPECT_TRUE(Logged().empty());
}

TEST_F(LauncherViewModelTest, SavingTheCurrentFolderClosesThePanelAndStartsNothing) {
    FileSystem::CreateDirectories(*options_.SettingsFolder);
    model_.SettingsCommand().Execute();
    // The trailing separator makes the text differ from the current root while naming the same
    // folder, so no check may start. The empty log below proves that none did.
    model_.SetInstallFolder(root_ + "/");
    model_.SaveSettingsCommand().Execute();
    dispatcher_.RunUntilIdle();
    EXPECT_FALSE(model_.ShowSettings());
    EXPECT_TRUE(Logged().empty());
    // Saved as typed, as a full path in the system's spelling.
    EXPECT_EQ(LauncherSettings::Load(*options_.SettingsFolder).InstallFolder,
              FileSystem::FullPath(root_ + "/"));
}

TEST_F(LauncherViewModelTest, SavingTheLauncherFolderStoresNoneAndChecksTheNewFolder) {
    FileSystem::CreateDirectories(*options_.SettingsFolder);
    // Moving to another folder starts a check by itself, and this plan answers it. UpToDate ends
    // the run there, without a download.
    backend_.Checks = {[] {
        UpdatePlan plan;
        plan.Channel.Version = "2025.6.2.1";
        plan.UpToDate = true;
        return plan;
    }};
    model_.SettingsCommand().Execute();
    // The launcher's own folder is stored as no folder at all, so the settings keep no fixed path
    // for it. The backend's root still has to become the full path.
    model_.SetInstallFolder(*options_.LauncherFolder);
    model_.SaveSettingsCommand().Execute();
    dispatcher_.RunUntilIdle();
    EXPECT_EQ(LauncherSettings::Load(*options_.SettingsFolder).InstallFolder, std::nullopt);
    EXPECT_EQ(backend_.Root(), FileSystem::FullPath(*options_.LauncherFolder));
    EXPECT_EQ(model_.VersionText(), "not installed");
    EXPECT_EQ(Logged(), (std::vector<std::string>{
                            "[Checking] Checking for updates · https://updates.test/updates/",
                            "[Ready] Up to date · Release 2025.6.2.1"}));
}

TEST_F(LauncherViewModelTest, SavingAFolderWithADamagedInstalledStateShowsWhy) {
    FileSystem::CreateDirectories(*options_.SettingsFolder);
    // In the system's spelling, as the saved folder is taken.
    const std::string other = FileSystem::FullPath(temp_ / "other");
    FileSystem::CreateDirectories(other + "/client/.aw");
    const std::string state = Installer::InstalledPath(InstallFolder::ClientFolder(other));
    // A lone brace is unfinished JSON: the state file exists but cannot be parsed, which must be
    // told apart from a folder without an installation.
    FileSystem::WriteAllBytes(state, AsBytes("{"));
    model_.SettingsCommand().Execute();
    model_.SetInstallFolder(other);
    model_.SaveSettingsCommand().Execute();
    dispatcher_.RunUntilIdle();
    EXPECT_EQ(model_.VersionText(), "not installed");
    EXPECT_EQ(model_.Status(), "The installed state is damaged");
    EXPECT_TRUE(model_.Detail().starts_with(state + ": not a valid ")) << model_.Detail();
    // Repair is refused in this state, while the settings stay available so that the user can
    // choose another folder.
    EXPECT_FALSE(model_.CanRepair());
    EXPECT_TRUE(model_.CanOpenSettings());
}

TEST_F(LauncherViewModelTest, ASettingsFileThatCannotBeWrittenIsShown) {
    // The settings folder is a file: launcher.json cannot be made inside it.
    FileSystem::WriteAllBytes(*options_.SettingsFolder, {});
    model_.SettingsCommand().Execute();
    model_.SetInstallFolder(temp_ / "elsewhere");
    model_.SaveSettingsCommand().Execute();
    // An assertion rather than an expectation, because the next check dereferences the value.
    ASSERT_TRUE(model_.SettingsError());
    EXPECT_TRUE(model_.SettingsError()->starts_with("Could not save the settings: "))
        << *model_.SettingsError();
    EXPECT_TRUE(model_.ShowSettings());
    // Saving comes before the switch of folders, so a failed save leaves the backend on the old
    // root.
    EXPECT_EQ(backend_.Root(), root_);
}

}  // namespace
}  // namespace aw
