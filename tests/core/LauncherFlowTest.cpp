// The window's flows against a fake backend, one row per scenario: what the
// backend does, the steps a user (or the clock) takes, and the exact log
// lines and final state that result.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FakeLauncherBackend.h"
#include "core/LauncherViewModel.h"
#include "core/ManualDispatcher.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/install/InstallFolder.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using namespace std::chrono_literals;
using test::FakeLauncherBackend;

// Nearly all scenarios start on kV1 and are offered kV2, so kV2 has to be the newer one. The
// expected log lines below spell both versions out as plain text, so a new value here means
// editing those strings too.
constexpr const char* kV1 = "2025.6.1.1";
constexpr const char* kV2 = "2025.6.2.1";
// Each check logs this line anew, so a scenario that checks twice, after "Try again" or after a
// wait, lists it twice. It is also how a row shows that a second check did not happen.
const std::string kChecking = "[Checking] Checking for updates · https://updates.test/updates/";
// These strings are built at run time, in the order in which the file defines them, and later ones
// and the row tables are put together from earlier ones. A constant that a table uses must
// therefore stay above that table, or the row would copy a string that is not built yet.
const std::string kFinishingBeforeTheCheck =
    "[Installing] Finishing the interrupted update · The update to 2025.6.2.1, before the "
    "launcher checks for updates";
// Play and start finish a cut-off update alike, but the tail of the line tells which of the two
// did it: here the game's start follows, in the line above a check.
const std::string kFinishingBeforeThePlay =
    "[Installing] Finishing the interrupted update · The update to 2025.6.2.1, before Ashfen "
    "Warden starts";
// Stands in front of the reason both in the failure line and in the question, and the reason is
// the text of the exception that the backend was given. kInUseText and the message inside kInUse
// must therefore stay the same, word for word.
const std::string kNotFinished = "The interrupted update to 2025.6.2.1 could not be finished: ";
const std::string kInUseText = "/games/client/readme.txt is in use: another program holds it open";
// Windows names no signal.
const std::string kSegvName = BuildSettings::Platform == "win-x64" ? "" : " (SIGSEGV)";
// The play of release 2, whose client exits with 0.
const std::vector<std::string> kPlaysTwo = {
    "[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
    "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
    "[Ready] Ashfen Warden closed · Release 2025.6.2.1"};
const std::string kWaitingToPlay =
    "[WaitingForLauncher] Another launcher is changing this folder · Ashfen Warden starts when "
    "it has finished";
// Carries no phase in brackets, because the close can come during an install, a rollback or a
// repair. Each row puts "[Installing] ", "[RollingBack] " or "[Repairing] " in front, as the phase
// does not change when the player closes the window.
const std::string kClosing =
    "Closing once the files are in place · The launcher finishes changing the game's files "
    "first, so that they are never left half-changed";
// The failure's detail for the installed.json that DamageInstalled leaves.
const std::string kDamagedState =
    "<installed.json>: not a valid InstalledState: expected a comma or } after the "
    "member at $.schema (line 1, byte 13). Delete this file and try again: the launcher then "
    "installs the release anew, and your own files stay.";
const std::string kDamaged = "The installed state is damaged";
// What another launcher's lock gives.
const std::exception_ptr kHeld = std::make_exception_ptr(
    FolderHeldException("/games/client: another launcher is updating this folder"));
// What kept a cut-off update from being finished.
const std::exception_ptr kInUse = std::make_exception_ptr(
    IoError("/games/client/readme.txt is in use: another program holds it open"));
// The row PlayAfterAnUpdateStoppedByARefusedChange repeats this message as its expected reason, so
// the two texts change together.
const std::exception_ptr kRefusedChange = std::make_exception_ptr(
    AccessDeniedError("/games/client/data: this user may not change it, so nothing was changed"));

// The plan from `installed` (none: a fresh install) to release 2: two files,
// 2,500 bytes; on a fresh install from `packs` packs.
UpdatePlan Update(const std::string& client, std::size_t packs = 0) {
    // The installed state is read from disk when this runs. The rows call it from inside a lambda,
    // so the plan reflects what is on disk at the time of the check, not at the time of the
    // arrangement.
    UpdatePlan plan;
    plan.Channel.Version = kV2;
    plan.Installed = Installer::ReadInstalled(client);
    // Only the number of entries shows in the log: two give "2 files" in the download line and in
    // "Installing · 2 files". The entries themselves can stay empty, since the fake backend moves
    // no real content.
    plan.ToFetch = {{"data/file1", FileEntry{}}, {"data/file4", FileEntry{}}};
    // With 0 packs the download line counts files, "2 files, 2.5 KB"; with 2 it counts packs, "2
    // packs, 2.5 KB". The install line counts the files of ToFetch in both cases.
    plan.Packs.resize(packs);
    // Sizes are shown in thousands of bytes with one decimal, so 2500 becomes "2.5 KB".
    plan.DownloadBytes = 2500;
    return plan;
}

// A plan with nothing to fetch, for one of two reasons. With `up_to_date` the channel offers
// release 1 and the window says "Up to date"; without it the channel offers release 2, marked as
// skipped on this PC, and the window says "Staying on 2025.6.1.1".
UpdatePlan Done(const std::string& client, bool up_to_date) {
    UpdatePlan plan;
    plan.Installed = Installer::ReadInstalled(client);
    plan.Channel.Version = up_to_date ? kV1 : kV2;
    plan.UpToDate = up_to_date;
    plan.Skipped = !up_to_date;
    return plan;
}

// `version` installed and offered.
UpdatePlan UpToDate(const std::string& client, const std::string& version) {
    // Unlike Done, this lets the caller name the release, for scenarios in which the folder has
    // moved on to release 2 by the time the check runs. `version` should be what installed.json
    // then holds, as the plan claims that both agree.
    UpdatePlan plan;
    plan.Installed = Installer::ReadInstalled(client);
    plan.Channel.Version = version;
    plan.UpToDate = true;
    return plan;
}

// A channel that offers launcher 1.1.0 besides release 2.
UpdatePlan WithLauncher(UpdatePlan plan) {
    // Takes the plan by value and returns the changed copy, so it can wrap an update as well as an
    // up-to-date plan. The rows use both, because the launcher's own update comes before whatever
    // the plan says about the client.
    LauncherRelease launcher;
    launcher.Version = "1.1.0";
    // The 5000 bytes are what the rows expect as "5.0 KB" in the line about updating the launcher.
    launcher.Platforms["linux-x64"] = FileRef{"launcher/1.1.0/linux-x64.tar.zst", "", 5000};
    plan.Channel.Launcher = launcher;
    return plan;
}

// `first`, then `then`.
std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Play meets a cut-off update to release 2 that `reason` keeps from being
// finished.
std::vector<std::string> PlayCannotFinish(const std::string& reason) {
    // The reason appears twice, in the failure line and in the question, and the question offers
    // nothing but "Try again". No line about starting the game follows, since Play stops here.
    return {kFinishingBeforeThePlay,
            "[Failed] Ashfen Warden did not start · " + kNotFinished + reason,
            "? Ashfen Warden did not start: " + kNotFinished + reason + " [Try again]"};
}

template <class Error, class... Args>
std::function<UpdatePlan()> Throws(Args... args) {
    // The arguments are copied into the lambda, so the result can be called long after this
    // returns and makes a new exception each time. The return type is spelled out because a body
    // that only throws would be deduced as void, which does not convert to a function that returns
    // an UpdatePlan.
    return [args...]() -> UpdatePlan { throw Error(args...); };
}

// Puts the running time first, as the rows read more easily that way, and leaves the code empty
// for a client that ended without one. Nothing here checks the code; it is up to the row to pass
// one that counts as a crash, such as 3.
LaunchWatch Crash(std::chrono::nanoseconds ran, std::optional<std::int32_t> code) {
    return test::Exited(code, ran);
}

// What a scenario starts from.
struct Given {
    // Refers to the fixture's own backend, so whatever an arrangement sets here is what the view
    // model later meets. A callback may keep a reference to it for the length of the test.
    FakeLauncherBackend& Backend;
    std::string Client;
    // The view model, once it is made (after the arrangement).
    LauncherViewModel* Model = nullptr;
};

// Cuts installed.json short.
void DamageInstalled(Given& g) {
    // A row may damage the state without having written one first, so the folder is created before
    // the file goes into it.
    FileSystem::CreateDirectories(g.Client + "/.aw");
    FileSystem::WriteAllBytes(Installer::InstalledPath(g.Client), AsBytes("{\"schema\": 1"));
}

// Release 1 installed, and another launcher holding the folder.
void HeldOverReleaseOne(Given& g) {
    test::WriteInstalled(g.Client, kV1);
    // The error stays in place, so the folder is still held at each later look, until the step
    // "free" clears it. A scenario without that step never gets the folder.
    g.Backend.OpenError = kHeld;
}

// Release 1 installed, and the journal of an update to release 2 that was
// cut off before its first step.
void CutOffOverReleaseOne(Given& g) {
    test::WriteInstalled(g.Client, kV1);
    // The installed state still names release 1 while the journal names release 2. Unless the row
    // also sets RecoverError, finishing the update succeeds and the window ends on release 2.
    test::WriteJournal(g.Client, "update", kV2);
}

// The rows fill these fields by position, so a new field belongs at the end and needs a default.
// One put in between would shift the values of each row after it. The fields from PromptOpen on
// have defaults, and most rows leave them out.
struct FlowRow {
    std::string Name;
    std::function<void(Given&)> Arrange;
    // "start", "play", "rollback" (then play), "repair", or "none" (the
    // window waits for the player).
    std::string Flow;
    // Each step, then the dispatcher runs until idle: an answer id (its
    // button is pressed), "close", "release" (the held operation goes on),
    // "clients=N", "poll" (the poll interval passes), "start" (StartAsync
    // again), "play", "installed=V" (installed.json of release V is
    // written), "installed=none" (it is deleted), "installed=damaged" (it
    // is cut short), "journal=V" (an update to V is left cut off), "free"
    // (another launcher lets go of the folder), "recoverable" (what kept the
    // cut-off change from being finished is gone).
    std::vector<std::string> Steps;
    // "<client>" stands for the client folder's path, "<installed.json>" for
    // its installed.json's.
    std::vector<std::string> Log;
    // Phase and tone are those left when the last step has settled. A flow that the player closed
    // keeps the phase it was in, so a row may well end on Checking or WaitingForLauncher.
    Phase FinalPhase;
    Tone FinalTone;
    // Tells whether a question is still on screen after the last step, before the test closes the
    // window itself. A row whose log ends with an unanswered question normally needs true here.
    bool PromptOpen = false;
    // The version the window names at the end; none: not looked at.
    std::optional<std::string> VersionText{};
    // The clients started, and the good run recorded at the end; none: not
    // looked at.
    std::optional<int> Starts{};
    std::optional<std::optional<std::string>> GoodRun{};
};

}  // namespace

// GoogleTest finds PrintTo by the namespace of its argument, and that lookup does not see into an
// unnamed namespace. This one and the next therefore sit directly in aw, with the unnamed
// namespace closed above and opened again below. Without them a failed comparison would not show
// the phase by its name.
void PrintTo(Phase phase, std::ostream* out) {
    *out << ToString(phase);
}

void PrintTo(Tone tone, std::ostream* out) {
    *out << ToString(tone);
}

namespace {

// FlowRow lives in the unnamed namespace, so its printer has to be there as well. It prints the
// name alone and keeps the rest of the row out of the test listing.
void PrintTo(const FlowRow& row, std::ostream* out) {
    *out << row.Name;
}

// The name becomes the last part of the test's name, as in
// Start/LauncherFlowTest.ShowsWhatThePlayerSees/UpToDate. GoogleTest accepts only letters, digits
// and underscores there and no name twice in one table, so rows are named without spaces.
std::string RowName(const ::testing::TestParamInfo<FlowRow>& row) {
    return row.param.Name;
}

// GoogleTest makes a new fixture for each row, so each scenario has its own folder, clock and
// backend, and nothing carries over from one row to the next.
class LauncherFlowTest : public ::testing::TestWithParam<FlowRow> {
protected:
    // Turns one word of a row into an action on the model, the backend or the folder. Whatever
    // matches no known word is taken as the id of an answer, so a misspelled step fails with "no
    // question to answer" or "no answer" instead of passing unseen.
    void Step(LauncherViewModel& model, const std::string& step) {
        if (step == "close") {
            model.Close();
        } else if (step == "release") {
            // Set before the backend lets go, so that the Settle at the end of this step runs the
            // flow to its end and no longer waits for the apply to be held.
            released_ = true;
            backend_.Release();
        } else if (step.starts_with("clients=")) {
            // "clients=" is 8 characters long, so "clients=2" leaves "2". The new count changes
            // nothing by itself: a waiting flow notices it at the next "poll".
            backend_.Running = std::stoi(step.substr(8));
        } else if (step == "poll") {
            // Moves the clock by exactly one interval, so a flow that waits looks again once. Rows
            // change the backend or the folder first and then poll, or poll once beforehand to
            // show that nothing happens too early.
            dispatcher_.Advance(LauncherOptions().Poll);
        } else if (step == "free") {
            backend_.OpenError = nullptr;
        } else if (step == "recoverable") {
            backend_.RecoverError = nullptr;
        } else if (step.starts_with("journal=")) {
            test::WriteJournal(client_, "update", step.substr(8));
        } else if (step == "installed=none") {
            // This and the next exact word must be tested before the prefix "installed=" further
            // down. Otherwise "installed=none" would be taken for a release named "none" and
            // written to disk.
            FileSystem::RemoveFile(Installer::InstalledPath(client_));
        } else if (step == "installed=damaged") {
            // Has no model, which is enough here: DamageInstalled uses nothing but the client
            // folder's path.
            Given given{backend_, client_};
            DamageInstalled(given);
        } else if (step.starts_with("installed=")) {
            // "installed=" is 10 characters long, so "installed=2025.6.2.1" leaves the version.
            // The file is written straight to disk behind the model's back, just as another
            // launcher would do it.
            test::WriteInstalled(client_, step.substr(10));
        } else if (step == "start") {
            model.Observe(model.StartAsync());
        } else if (step == "play") {
            model.Observe(model.PlayAsync());
        } else {
            // A failed ASSERT leaves only this method, so the test body still goes on with the
            // next steps and reports the log that came of it. When one scenario shows several
            // failures, the first is the one to look at.
            ASSERT_TRUE(model.Prompt()) << "no question to answer " << step;
            const auto& actions = *model.Prompt()->Actions;
            const auto action = std::find_if(actions.begin(), actions.end(),
                                             [&](const auto& a) { return a.Id == step; });
            ASSERT_NE(action, actions.end()) << "no answer " << step;
            // Presses the button through the same command that the window binds, so the answer
            // takes the player's path through the model, including the "> id" line in the log.
            action->Command.Execute();
        }
        Settle();
    }

    // Runs the flows until they wait for the player or the clock, or until a
    // held apply waits on its worker.
    void Settle() {
        // A held apply is waited for by its own condition, so that the next step, such as "close",
        // surely comes while the files are being changed. The other holds leave the dispatcher
        // idle, and running until idle is enough for them.
        if (backend_.Hold == "apply" && !released_) {
            dispatcher_.RunUntil([this] { return backend_.ApplyWaiting(); });
        } else {
            dispatcher_.RunUntilIdle();
        }
    }

    // Stays true once set, so a scenario can hold and release one operation only.
    bool released_ = false;
    // The order of these members matters: the folder and the dispatcher are made first because the
    // backend is built from both, and they are destroyed after it.
    test::TempDir temp_;
    ManualDispatcher dispatcher_;
    FakeLauncherBackend backend_{dispatcher_, temp_.Path()};
    // As the backend names it, with the platform's separator.
    std::string client_ = InstallFolder::ClientFolder(temp_.Path());
};

// Arranges the folder and the backend, opens the model on them, starts the flow, takes the steps
// and then compares. The log is compared as a whole, so a missing, extra or reordered line fails
// the row even when the final state is right.
TEST_P(LauncherFlowTest, ShowsWhatThePlayerSees) {
    const FlowRow& row = GetParam();
    Given given{backend_, client_};
    // Runs before the model is made, so the window opens on a folder and a backend that are
    // already in the state the row describes.
    row.Arrange(given);
    LauncherViewModel model(backend_, dispatcher_);
    given.Model = &model;
    std::vector<std::string> log;
    // Copies each line, as the view is only good during the call. What the model may log while it
    // is being made comes before this and is not compared.
    model.Log.Subscribe([&](std::string_view line) { log.emplace_back(line); });

    // "none" matches no branch, so the window just sits there until a step does something. Any
    // other word that is not known here has the same effect.
    if (row.Flow == "start") {
        model.Observe(model.StartAsync());
    } else if (row.Flow == "play") {
        model.Observe(model.PlayAsync());
    } else if (row.Flow == "rollback") {
        model.Observe(model.RollbackAsync(true));
    } else if (row.Flow == "repair") {
        model.Observe(model.RepairAsync());
    }
    Settle();
    for (const std::string& step : row.Steps) {
        Step(model, step);
    }

    std::vector<std::string> expected = row.Log;
    // The tables cannot know the path of the temporary folder, which is made anew for each test,
    // so they hold placeholders that are filled in here. Only the first occurrence of each
    // placeholder in a line is replaced, so a line may name each of them once.
    for (std::string& line : expected) {
        for (const auto& [name, path] :
             {std::pair<std::string_view, std::string>{"<client>", client_},
              {"<installed.json>", Installer::InstalledPath(client_)}}) {
            if (const std::size_t at = line.find(name); at != std::string::npos) {
                line.replace(at, name.size(), path);
            }
        }
    }
    // These checks do not stop at the first failure, so a broken flow reports its log, phase, tone
    // and question together.
    EXPECT_EQ(log, expected);
    EXPECT_EQ(model.Phase(), row.FinalPhase);
    EXPECT_EQ(model.Tone(), row.FinalTone);
    EXPECT_EQ(model.HasPrompt(), row.PromptOpen);
    if (row.VersionText) {
        EXPECT_EQ(model.VersionText(), *row.VersionText);
    }
    if (row.Starts) {
        EXPECT_EQ(backend_.Starts, *row.Starts);
    }
    if (row.GoodRun) {
        EXPECT_EQ(backend_.Marker, *row.GoodRun);
    }
    // Applies to each row that started a client, without the row having to ask for it. Play takes
    // the folder lock to read or finish what is installed and must have let go of it before the
    // client starts.
    if (backend_.Starts > 0) {
        EXPECT_EQ(backend_.LocksHeldAtStart, 0) << "a client started under the folder lock";
    }
    // By now a flow must have ended, whether by itself or by a close. A row that leaves a flow
    // waiting for the clock fails here unless its steps close the window; an open "Try again"
    // question does not count as busy.
    EXPECT_FALSE(model.Busy());
    EXPECT_FALSE(model.ChangingFolder());
    EXPECT_EQ(backend_.LocksHeld, 0);
    // Let every question and wait end before the model goes.
    model.Close();
    // A flow that waits for a poll sees the close only when its interval has passed, so the clock
    // is moved on once more.
    dispatcher_.Advance(LauncherOptions().Poll);
}

// Release 1 installed, and a channel file that is not signed.
void RefusedOverReleaseOne(Given& g) {
    test::WriteInstalled(g.Client, kV1);
    g.Backend.Checks = {Throws<UpdateRefusedException>("the channel file is not signed")};
}

// The sentence about Play and the release it starts is there only because a release is installed.
// The row with nothing installed expects the same question without it.
const std::string kRefusedQuestion =
    "? The update was refused: the channel file is not signed. Nothing was downloaded and nothing "
    "on this PC changed. Play starts 2025.6.1.1. [Try again]";

// Rows about the check and what follows from it: the update, the launcher's own update, the wait
// for clients or another launcher, and the failures. Two of them open an idle window first and
// reach the check by a step.
const FlowRow kStartRows[] = {
    {"UpToDate",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         // The path is copied into the lambda, and the plan is made only when the check runs. Each
         // entry of Checks is such a function, so a row can let a check succeed, fail or look at
         // the disk as it is by then.
         g.Backend.Checks = {[c = g.Client] { return Done(c, true); }};
     },
     "start",
     {},
     {kChecking, "[Ready] Up to date · Release 2025.6.1.1"},
     Phase::Ready,
     Tone::Ok},
    {"UpdateInstalls",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         // No ApplyWith is set, so the fake's own report is shown: 1 added, 1 replaced, 0 removed,
         // 1 patched. Rows that need other numbers set ApplyWith.
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
     },
     "start",
     {},
     {kChecking, "[Downloading] Downloading 2025.6.2.1 · 2 files, 2.5 KB",
      "[Installing] Installing · 2 files",
      "[Ready] Updated to 2025.6.2.1 · 1 added, 1 replaced, 0 removed, 1 patched"},
     Phase::Ready,
     Tone::Ok},
    {"FreshInstallFromPacks",
     [](Given& g) {
         g.Backend.Checks = {[c = g.Client] { return Update(c, 2); }};
         g.Backend.ApplyWith = [c = g.Client](const UpdatePlan&) {
             // An apply that replaces the fake's own has to leave an installed.json behind, as a
             // finished install does. The report then gives 4 added, 0 replaced, 0 removed and 1
             // file of the player's own that was kept.
             test::WriteInstalled(c, kV2);
             return test::Report(kV2, 4, 0, 0, 1);
         };
     },
     "start",
     {},
     {kChecking, "[Downloading] Installing Ashfen Warden 2025.6.2.1 · 2 packs, 2.5 KB",
      "[Installing] Installing · 2 files",
      "[Ready] Installed 2025.6.2.1 · 4 added, 0 replaced, 0 removed; 1 of your own files kept"},
     Phase::Ready,
     Tone::Ok},
    {"SkippedRelease",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Done(c, false); }};
     },
     "start",
     {},
     {kChecking,
      "[Ready] Staying on 2025.6.1.1 · 2025.6.2.1 was rolled back on this PC; a newer release "
      "installs as usual"},
     Phase::Ready,
     Tone::Warn},
    {"RefusalWithAReleaseInstalled",
     RefusedOverReleaseOne,
     "start",
     {},
     {kChecking, "[Refused] Update refused · 2025.6.1.1 still starts", kRefusedQuestion},
     Phase::Refused,
     Tone::Bad,
     true},
    {"RefusalWithNothingInstalledThenTryAgain",
     [](Given& g) {
         // Two checks for two tries: the first is refused, and "retry" runs the second, which
         // offers the update. That one then fails in the download with a plain I/O error, so the
         // window ends on Failed and not on Refused.
         g.Backend.Checks = {Throws<UpdateRefusedException>("the channel file is not signed"),
                             [c = g.Client] { return Update(c); }};
         g.Backend.Download = [] { throw IoError("disk full"); };
     },
     "start",
     {"retry"},
     {kChecking, "[Refused] Update refused · Nothing is installed",
      "? The update was refused: the channel file is not signed. Nothing was downloaded and "
      "nothing on this PC changed. [Try again]",
      "> retry", kChecking, "[Downloading] Installing Ashfen Warden 2025.6.2.1 · 2 files, 2.5 KB",
      "[Failed] The update failed · disk full", "? The update failed: disk full [Try again]"},
     Phase::Failed,
     Tone::Bad,
     true},
    // The other launcher updates the folder meanwhile; the window then
    // shows what it installed.
    {"AFolderThatAnotherLauncherHoldsIsWaitedFor",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.OpenError = kHeld;
         // The first poll finds the folder still held and logs nothing. Then release 2 is written
         // and the folder let go, and the second poll starts the check afresh, which is why the
         // checking line comes twice and the plan already finds release 2 on disk.
         g.Backend.Checks = {[c = g.Client] { return UpToDate(c, kV2); }};
     },
     "start",
     {"poll", "installed=2025.6.2.1", "free", "poll"},
     {kChecking,
      "[WaitingForLauncher] Another launcher is changing this folder · The launcher checks for "
      "updates when it has finished",
      kChecking, "[Ready] Up to date · Release 2025.6.2.1"},
     Phase::Ready,
     Tone::Ok,
     false,
     kV2},
    {"ClosingWhileAnotherLauncherHoldsTheFolder",
     HeldOverReleaseOne,
     "start",
     {"close"},
     {kChecking,
      "[WaitingForLauncher] Another launcher is changing this folder · The launcher checks for "
      "updates when it has finished"},
     Phase::WaitingForLauncher,
     Tone::Warn},
    // A launcher killed during its update left the journal.
    {"TheStartFinishesACutOffUpdateFirst",
     [](Given& g) {
         CutOffOverReleaseOne(g);
         g.Backend.Checks = {[c = g.Client] { return UpToDate(c, kV2); }};
     },
     "start",
     {},
     {kChecking, kFinishingBeforeTheCheck, kChecking, "[Ready] Up to date · Release 2025.6.2.1"},
     Phase::Ready,
     Tone::Ok,
     false,
     kV2},
    {"ACutOffUpdateThatCannotBeFinishedFails",
     [](Given& g) {
         CutOffOverReleaseOne(g);
         // The update cannot be finished, so the flow ends before a second check and the version
         // shown stays release 1. Compare the row above, where the same journal is finished and a
         // new checking line follows.
         g.Backend.RecoverError = kInUse;
     },
     "start",
     {},
     {kChecking, kFinishingBeforeTheCheck,
      "[Failed] The update failed · " + kNotFinished + kInUseText,
      "? The update failed: " + kNotFinished + kInUseText + " [Try again]"},
     Phase::Failed,
     Tone::Bad,
     true,
     kV1},
    // The download is in staging when the apply refuses a link made since
    // the check.
    {"ARefusalAfterTheDownloadSaysWhatWasKept",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
         // The same exception as in a refused check, but thrown after the download, and the
         // question changes with it: what was downloaded is kept, where a refused check says that
         // nothing was downloaded.
         g.Backend.ApplyWith = [](const UpdatePlan&) -> InstallReport {
             throw UpdateRefusedException("/games/client/data is a link that no release made");
         };
     },
     "start",
     {},
     {kChecking, "[Downloading] Downloading 2025.6.2.1 · 2 files, 2.5 KB",
      "[Installing] Installing · 2 files", "[Refused] Update refused · 2025.6.1.1 still starts",
      "? The update was refused: /games/client/data is a link that no release made. What was "
      "downloaded is kept for the next try; no file of the game changed. Play starts 2025.6.1.1. "
      "[Try again]"},
     Phase::Refused,
     Tone::Bad,
     true},
    // The player closes the window while the files move: the install runs
    // to its end with the window open, saying so.
    {"ClosingDuringTheInstallFinishesItFirst",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
         // Keeps the apply from ending until the step "release", so that the close falls in the
         // middle of the install. The result is still logged after the close, which shows that the
         // install was not cut short.
         g.Backend.Hold = "apply";
     },
     "start",
     {"close", "release"},
     {kChecking, "[Downloading] Downloading 2025.6.2.1 · 2 files, 2.5 KB",
      "[Installing] Installing · 2 files", "[Installing] " + kClosing,
      "[Ready] Updated to 2025.6.2.1 · 1 added, 1 replaced, 0 removed, 1 patched"},
     Phase::Ready,
     Tone::Ok,
     false,
     kV2},
    {"OfflineWithAReleaseAsksNothing",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         // With a release to play, a lost connection is no failure: the phase is Offline, the tone
         // a warning, and no question is asked. The next row has nothing installed and therefore
         // ends on Failed with "Try again".
         g.Backend.Checks = {Throws<HttpRequestError>("could not connect to updates.test")};
     },
     "start",
     {},
     {kChecking,
      "[Offline] Could not reach the update server · Playing 2025.6.1.1; the launcher checks "
      "again at the next start (could not connect to updates.test)"},
     Phase::Offline,
     Tone::Warn},
    {"OfflineWithNothingInstalledAsks",
     [](Given& g) {
         // An error status from the server is shown in the same words as a connection that could
         // not be made, with the status text as the reason.
         g.Backend.Checks = {Throws<HttpStatusException>("channels/stable.json: 503", true)};
     },
     "start",
     {},
     {kChecking, "[Failed] Could not reach the update server · channels/stable.json: 503",
      "? Could not reach the update server: channels/stable.json: 503 [Try again]"},
     Phase::Failed,
     Tone::Bad,
     true},
    {"ADownloadThatDoesNotMatch",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
         // Data that does not match gets a headline of its own, apart from "The update failed",
         // though the player's only answer is again "Try again".
         g.Backend.Download = [] {
             throw InvalidDataError("objects/ab/abcd does not match the signed release");
         };
     },
     "start",
     {},
     {kChecking, "[Downloading] Downloading 2025.6.2.1 · 2 files, 2.5 KB",
      "[Failed] A download did not match the signed release · objects/ab/abcd does not match "
      "the signed release",
      "? A download did not match the signed release: objects/ab/abcd does not match the "
      "signed release [Try again]"},
     Phase::Failed,
     Tone::Bad,
     true},
    {"ADamagedInstalledStateFailsWithItsReason",
     DamageInstalled,
     "start",
     {},
     {kChecking, "[Failed] " + kDamaged + " · " + kDamagedState,
      "? " + kDamaged + ": " + kDamagedState + " [Try again]"},
     Phase::Failed,
     Tone::Bad,
     true},
    {"ADamagedInstalledStateFixedThenTryAgain",
     [](Given& g) {
         DamageInstalled(g);
         // Not reached with a good state until the step has written installed.json anew. "retry"
         // then reads the file again instead of keeping the earlier failure.
         g.Backend.Checks = {[c = g.Client] { return Done(c, true); }};
     },
     "start",
     {"installed=2025.6.1.1", "retry"},
     {kChecking, "[Failed] " + kDamaged + " · " + kDamagedState,
      "? " + kDamaged + ": " + kDamagedState + " [Try again]", "> retry", kChecking,
      "[Ready] Up to date · Release 2025.6.1.1"},
     Phase::Ready,
     Tone::Ok},
    // The window opened on a whole state; the damage came later, and is
    // named as the installed state's, not as a download's.
    {"AStateDamagedAfterTheWindowOpenedIsNamed",
     [](Given& g) { test::WriteInstalled(g.Client, kV1); },
     "none",
     {"installed=damaged", "start"},
     {kChecking, "[Failed] " + kDamaged + " · " + kDamagedState,
      "? " + kDamaged + ": " + kDamagedState + " [Try again]"},
     Phase::Failed,
     Tone::Bad,
     true,
     "not installed"},
    // Play found nothing installed; the player puts installed.json back.
    {"TryAgainShowsWhatIsOnDisk",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         // "Try again" after a play that found nothing installed runs the whole start, check
         // included, and not just the play. Hence the checking line and the Offline result,
         // although a release is back on disk and could be played.
         g.Backend.Checks = {Throws<HttpRequestError>("could not connect to updates.test")};
     },
     "none",
     {"installed=none", "play", "installed=2025.6.1.1", "retry"},
     {"[Failed] Ashfen Warden did not start · <client>: nothing is installed",
      "? Ashfen Warden did not start: <client>: nothing is installed [Try again]", "> retry",
      kChecking,
      "[Offline] Could not reach the update server · Playing 2025.6.1.1; the launcher checks "
      "again at the next start (could not connect to updates.test)"},
     Phase::Offline,
     Tone::Warn,
     false,
     kV1},
    {"AnAnswerAfterCloseIsNotLogged",
     RefusedOverReleaseOne,
     "start",
     {"close", "retry"},
     {kChecking, "[Refused] Update refused · 2025.6.1.1 still starts", kRefusedQuestion},
     Phase::Refused,
     Tone::Bad},
    {"ClosingDuringTheCheck",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
         // The held check is never released; the close alone has to end it. No line follows and
         // the phase stays Checking, yet the model must not be busy any more.
         g.Backend.Hold = "check";
     },
     "start",
     {"close"},
     {kChecking},
     Phase::Checking,
     Tone::Normal},
    {"ASecondStartWhileOneRunsDoesNothing",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Done(c, true); }};
         // Without the hold the first start would be over before the step "start" came. One
         // checking line in the log, not two, shows that the second call was ignored.
         g.Backend.Hold = "check";
     },
     "start",
     {"start", "release"},
     {kChecking, "[Ready] Up to date · Release 2025.6.1.1"},
     Phase::Ready,
     Tone::Ok},
    {"ClientsRunningWaitThenClose",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
         // The first poll still finds 2 clients and logs nothing; after "clients=0" the next poll
         // starts the download. The count is also what the texts are worded by: "2 clients are",
         // but "1 client is" in the rows below.
         g.Backend.Running = 2;
     },
     "start",
     {"wait", "poll", "clients=0", "poll"},
     {kChecking, "[ClientsRunning] Update ready · 2 clients are running from this folder",
      "? 2025.6.2.1 is ready (2.5 KB to download). 2 clients are running from this folder. The "
      "download starts when they are closed. [Update when closed / Play without updating]",
      "> wait",
      "[WaitingForClients] Waiting for the clients to close · 2 clients are running; the "
      "download starts when they are closed",
      "[Downloading] Downloading 2025.6.2.1 · 2 files, 2.5 KB", "[Installing] Installing · 2 files",
      "[Ready] Updated to 2025.6.2.1 · 1 added, 1 replaced, 0 removed, 1 patched"},
     Phase::Ready,
     Tone::Ok},
    {"ClosingWhileWaitingForTheClients",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
         // The close ends the wait without an update: no download line follows, and the window
         // keeps the phase and warning tone of the wait.
         g.Backend.Running = 1;
     },
     "start",
     {"wait", "close"},
     {kChecking, "[ClientsRunning] Update ready · 1 client is running from this folder",
      "? 2025.6.2.1 is ready (2.5 KB to download). 1 client is running from this folder. The "
      "download starts when they are closed. [Update when closed / Play without updating]",
      "> wait",
      "[WaitingForClients] Waiting for the clients to close · 1 client is running; the "
      "download starts when they are closed"},
     Phase::WaitingForClients,
     Tone::Warn},
    {"ClientsCloseWhileTheQuestionIsOpen",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
         // The question is polled while it is open. With 1 client left it stays; once there is
         // none it answers itself, logged as "> clients-closed", and the download starts without
         // the line about waiting.
         g.Backend.Running = 1;
     },
     "start",
     {"poll", "clients=0", "poll"},
     {kChecking, "[ClientsRunning] Update ready · 1 client is running from this folder",
      "? 2025.6.2.1 is ready (2.5 KB to download). 1 client is running from this folder. The "
      "download starts when they are closed. [Update when closed / Play without updating]",
      "> clients-closed", "[Downloading] Downloading 2025.6.2.1 · 2 files, 2.5 KB",
      "[Installing] Installing · 2 files",
      "[Ready] Updated to 2025.6.2.1 · 1 added, 1 replaced, 0 removed, 1 patched"},
     Phase::Ready,
     Tone::Ok},
    {"ClientsRunningWithNothingInstalledThenClosing",
     [](Given& g) {
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
         // Nothing is installed, so there is nothing to play and the question offers only "Update
         // when closed". It is still open after the close, hence the true at the end of the row.
         g.Backend.Running = 1;
     },
     "start",
     {"close"},
     {kChecking, "[ClientsRunning] Update ready · 1 client is running from this folder",
      "? 2025.6.2.1 is ready (2.5 KB to download). 1 client is running from this folder. The "
      "download starts when they are closed. [Update when closed]"},
     Phase::ClientsRunning,
     Tone::Warn,
     true},
    {"PlayWithoutUpdating",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
         // "skip" leaves the update for a later start and goes straight on to play release 1, even
         // though one client is already running.
         g.Backend.Running = 1;
     },
     "start",
     {"skip"},
     {kChecking, "[ClientsRunning] Update ready · 1 client is running from this folder",
      "? 2025.6.2.1 is ready (2.5 KB to download). 1 client is running from this folder. The "
      "download starts when they are closed. [Update when closed / Play without updating]",
      "> skip",
      "[Ready] 2025.6.2.1 waits · It is downloaded the next time the launcher starts with no "
      "client open",
      "[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.1.1)",
      "[Running] Ashfen Warden 2025.6.1.1 is running · Process 4242; watching its first 60 s",
      "[Ready] Ashfen Warden closed · Release 2025.6.1.1"},
     Phase::Ready,
     Tone::Ok},
    {"AClientStartedDuringTheDownload",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return Update(c); }};
         // The client appears while the download runs, after the count before it was 0. The
         // clients are counted again before the files are changed, so the install waits although
         // the download did not.
         g.Backend.Download = [&backend = g.Backend] { backend.Running = 1; };
     },
     "start",
     {"poll", "clients=0", "poll"},
     {kChecking, "[Downloading] Downloading 2025.6.2.1 · 2 files, 2.5 KB",
      "[WaitingForClients] Waiting for the clients to close · 1 client is running; a client was "
      "started meanwhile; installing when it is closed",
      "[Installing] Installing · 2 files",
      "[Ready] Updated to 2025.6.2.1 · 1 added, 1 replaced, 0 removed, 1 patched"},
     Phase::Ready,
     Tone::Ok},
    {"AFailedLauncherDownloadLetsTheClientsUpdateGoOn",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return WithLauncher(Update(c)); }};
         g.Backend.SelfUpdateTo = test::TestPrograms::kFakeClient;
         // The failure is logged as a plain line without a phase and asks nothing. The client's
         // update from the same plan then goes on as if no launcher had been offered.
         g.Backend.SelfUpdate = [] { throw IoError("launcher/1.1.0/linux-x64.tar.zst: reset"); };
     },
     "start",
     {},
     {kChecking, "[SelfUpdating] Updating the launcher to 1.1.0 · 5.0 KB",
      "launcher update failed: launcher/1.1.0/linux-x64.tar.zst: reset",
      "[Downloading] Downloading 2025.6.2.1 · 2 files, 2.5 KB", "[Installing] Installing · 2 files",
      "[Ready] Updated to 2025.6.2.1 · 1 added, 1 replaced, 0 removed, 1 patched"},
     Phase::Ready,
     Tone::Ok},
    {"ClosingDuringTheLauncherDownload",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return WithLauncher(Done(c, true)); }};
         g.Backend.SelfUpdateTo = test::TestPrograms::kFakeClient;
         // The close cancels the held download, which is logged like any other failed launcher
         // update. As the client is up to date, the flow still ends on Ready.
         g.Backend.Hold = "selfupdate";
     },
     "start",
     {"close"},
     {kChecking, "[SelfUpdating] Updating the launcher to 1.1.0 · 5.0 KB",
      "launcher update failed: the operation was cancelled",
      "[Ready] Up to date · Release 2025.6.1.1"},
     Phase::Ready,
     Tone::Ok},
    // The window is closed while the new launcher is swapped in: it is in
    // place for the next start, and no launcher opens again now.
    {"ClosingAsTheNewLauncherIsSwappedInOpensNothing",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         g.Backend.Checks = {[c = g.Client] { return WithLauncher(Update(c)); }};
         g.Backend.SelfUpdateTo = test::TestPrograms::kFakeClient;
         // The model does not exist yet while the row is arranged, so the callback keeps a
         // reference to `g` and reads Model only when the swap runs. Copying the pointer here
         // would copy null.
         g.Backend.SelfUpdate = [&g] { g.Model->Close(); };
     },
     "start",
     {},
     {kChecking, "[SelfUpdating] Updating the launcher to 1.1.0 · 5.0 KB"},
     Phase::SelfUpdating,
     Tone::Normal},
    {"ASuccessfulLauncherUpdateRestarts",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         // The plan also holds an update of the client, but no download line follows: once the new
         // launcher is in place the old one restarts and leaves the rest to it.
         g.Backend.Checks = {[c = g.Client] { return WithLauncher(Update(c)); }};
         g.Backend.SelfUpdateTo = test::TestPrograms::kFakeClient;
     },
     "start",
     {},
     {kChecking, "[SelfUpdating] Updating the launcher to 1.1.0 · 5.0 KB",
      "[Restarting] Restarting the launcher · Launcher 1.1.0"},
     Phase::Restarting,
     Tone::Normal},
};

INSTANTIATE_TEST_SUITE_P(Start, LauncherFlowTest, ::testing::ValuesIn(kStartRows), RowName);

// Release 2 installed over release 1, whose backup is still there.
void UpdatedToTwo(Given& g) {
    // The second version is the one before, kept as a backup. It is what makes the window offer a
    // rollback after a crash; rows that write the state without it get no such offer.
    test::WriteInstalled(g.Client, kV2, kV1);
}

// Rows that play, and one that rolls back. Play does not check for updates, so no checking line
// appears unless "Try again" turns into a start. Each watch given to the backend stands for the
// end of one run of the client.
const FlowRow kPlayRows[] = {
    {"AClientThatExitsWithZero",
     UpdatedToTwo,
     "play",
     {},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Ready] Ashfen Warden closed · Release 2025.6.2.1"},
     Phase::Ready,
     Tone::Ok},
    {"AClientStillRunningWhenTheWatchEnds",
     [](Given& g) {
         UpdatedToTwo(g);
         g.Backend.Watches = {test::StillRunning()};
     },
     "play",
     {},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Ready] Ashfen Warden 2025.6.2.1 is running · Process 4242"},
     Phase::Ready,
     Tone::Ok},
    {"ACrashAfterTheUpdateRollsBackAndPlays",
     [](Given& g) {
         UpdatedToTwo(g);
         // The first watch is the run of release 2, which crashes; the second is the run of
         // release 1 after the rollback. The 400 ms are shown as "1 second", since the question
         // never says less than one.
         g.Backend.Watches = {Crash(400ms, 3), test::Exited(0)};
     },
     "play",
     {"rollback"},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Crashed] Ashfen Warden closed unexpectedly · Right after the update to 2025.6.2.1",
      "? Ashfen Warden closed 1 second after starting, right after updating to 2025.6.2.1. The "
      "previous release is still on this PC. [Roll back to 2025.6.1.1 / Start again]",
      "> rollback", "[RollingBack] Rolling back · To 2025.6.1.1, from the backup on this PC",
      "[Ready] Back on 2025.6.1.1 · 2025.6.2.1 is skipped on this PC until a newer release",
      "[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.1.1)",
      "[Running] Ashfen Warden 2025.6.1.1 is running · Process 4242; watching its first 60 s",
      "[Ready] Ashfen Warden closed · Release 2025.6.1.1"},
     Phase::Ready,
     Tone::Ok},
    {"ACrashAfterTheUpdateStartsAgain",
     [](Given& g) {
         UpdatedToTwo(g);
         // The 2,500 ms are shown as "2 seconds": the time is cut to whole seconds, not rounded.
         // "retry" starts the same release again, and the second watch reports it as still
         // running.
         g.Backend.Watches = {Crash(2500ms, 3), test::StillRunning()};
     },
     "play",
     {"retry"},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Crashed] Ashfen Warden closed unexpectedly · Right after the update to 2025.6.2.1",
      "? Ashfen Warden closed 2 seconds after starting, right after updating to 2025.6.2.1. The "
      "previous release is still on this PC. [Roll back to 2025.6.1.1 / Start again]",
      "> retry", "[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Ready] Ashfen Warden 2025.6.2.1 is running · Process 4242"},
     Phase::Ready,
     Tone::Ok},
    {"ACrashOfAReleaseThatRanBeforeAsksNothing",
     [](Given& g) {
         UpdatedToTwo(g);
         // Release 2 is already recorded as having run well, so the crash is not blamed on the
         // update. No rollback is offered, although the backup is there, and the line gives the
         // time and the exit code instead.
         g.Backend.Marker = kV2;
         g.Backend.Watches = {Crash(5s, 3)};
     },
     "play",
     {},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Crashed] Ashfen Warden closed unexpectedly · After 5 s, with code 3. Repair files checks "
      "every file."},
     Phase::Crashed,
     Tone::Bad},
    {"ACrashWithoutABackupOrAnExitCode",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV2);
         // No backup means no question. The 1,500 ms are cut to "1 s", and with no exit code the
         // text after "with code" stays empty.
         g.Backend.Watches = {Crash(1500ms, std::nullopt)};
     },
     "play",
     {},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Crashed] Ashfen Warden closed unexpectedly · After 1 s, with code . Repair files checks "
      "every file."},
     Phase::Crashed,
     Tone::Bad},
    {"AGoodRunMarkerThatCannotBeReadAfterACrash",
     [](Given& g) {
         UpdatedToTwo(g);
         // Without the marker the model cannot tell whether this release ever ran well, so it
         // offers no rollback. The reason why the marker could not be read takes the place of the
         // running time and the exit code.
         g.Backend.MarkerError =
             std::make_exception_ptr(AccessDeniedError("/games/client/.aw/good-run: denied"));
         g.Backend.Watches = {Crash(400ms, 3)};
     },
     "play",
     {},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Crashed] Ashfen Warden closed unexpectedly · /games/client/.aw/good-run: denied. Repair "
      "files checks every file."},
     Phase::Crashed,
     Tone::Bad},
    {"AMissingClient",
     [](Given& g) {
         UpdatedToTwo(g);
         // The start itself fails, so there is no running line and nothing to watch. The window
         // points to the repair instead of asking a question.
         g.Backend.Start = [] { throw FileNotFoundError("client/ashfenwarden: no such file"); };
     },
     "play",
     {},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Failed] Ashfen Warden did not start · client/ashfenwarden: no such file. Repair files "
      "checks every file."},
     Phase::Failed,
     Tone::Bad},
    {"ClosingDuringTheWatch",
     [](Given& g) {
         UpdatedToTwo(g);
         // The close ends the watch, not the client: nothing more is logged, and the phase stays
         // Running.
         g.Backend.Hold = "watch";
     },
     "play",
     {"close"},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s"},
     Phase::Running,
     Tone::Ok},
    // Another launcher updated, emptied or damaged the folder while the
    // window was open on release 1.
    {"PlayStartsWhatAnotherLauncherInstalledMeanwhile",
     [](Given& g) { test::WriteInstalled(g.Client, kV1); },
     "none",
     {"installed=2025.6.2.1", "play"},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Ready] Ashfen Warden closed · Release 2025.6.2.1"},
     Phase::Ready,
     Tone::Ok,
     false,
     kV2},
    {"PlayWhenNothingIsInstalledAnyMore",
     [](Given& g) { test::WriteInstalled(g.Client, kV1); },
     "none",
     {"installed=none", "play"},
     {"[Failed] Ashfen Warden did not start · <client>: nothing is installed",
      "? Ashfen Warden did not start: <client>: nothing is installed [Try again]"},
     Phase::Failed,
     Tone::Bad,
     true,
     "not installed"},
    {"PlayWhenTheInstalledStateWasDamagedMeanwhile",
     [](Given& g) { test::WriteInstalled(g.Client, kV1); },
     "none",
     {"installed=damaged", "play"},
     {"[Failed] " + kDamaged + " · " + kDamagedState,
      "? " + kDamaged + ": " + kDamagedState + " [Try again]"},
     Phase::Failed,
     Tone::Bad,
     true,
     "not installed"},
    {"TryAgainAfterNothingWasInstalledAnyMoreInstalls",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV1);
         // Nothing is installed when the retry checks, so the texts say "Installing Ashfen Warden"
         // and "Installed" instead of "Downloading" and "Updated to". The numbers are the fake's
         // own report.
         g.Backend.Checks = {[client = g.Client] { return Update(client); }};
     },
     "none",
     {"installed=none", "play", "retry"},
     {"[Failed] Ashfen Warden did not start · <client>: nothing is installed",
      "? Ashfen Warden did not start: <client>: nothing is installed [Try again]", "> retry",
      kChecking, "[Downloading] Installing Ashfen Warden 2025.6.2.1 · 2 files, 2.5 KB",
      "[Installing] Installing · 2 files",
      "[Ready] Installed 2025.6.2.1 · 1 added, 1 replaced, 0 removed, 1 patched"},
     Phase::Ready,
     Tone::Ok,
     false,
     kV2},
    // A launcher killed during its update left the journal: Play finishes
    // it, then starts the release it installed, whose run counts.
    {"PlayFinishesACutOffUpdateFirst",
     CutOffOverReleaseOne,
     "play",
     {},
     Then({kFinishingBeforeThePlay}, kPlaysTwo),
     Phase::Ready,
     Tone::Ok,
     false,
     kV2,
     1,
     kV2},
    // An update stopped half-way by a file that another program held, or
    // by a change that the system refused: nothing starts on the mixed
    // folder, and nothing counts as a good run.
    {"PlayAfterAnUpdateStoppedByAHeldFile",
     [](Given& g) {
         CutOffOverReleaseOne(g);
         g.Backend.RecoverError = kInUse;
     },
     "play",
     {},
     PlayCannotFinish(kInUseText),
     Phase::Failed,
     Tone::Bad,
     true,
     kV1,
     0,
     std::nullopt},
    {"PlayAfterAnUpdateStoppedByARefusedChange",
     [](Given& g) {
         CutOffOverReleaseOne(g);
         g.Backend.RecoverError = kRefusedChange;
     },
     "play",
     {},
     PlayCannotFinish("/games/client/data: this user may not change it, so nothing was changed"),
     Phase::Failed,
     Tone::Bad,
     true,
     kV1,
     0,
     std::nullopt},
    // The other program lets go of the file; "Try again" finishes the
    // update and plays.
    {"TryAgainFinishesTheUpdateAndPlays",
     [](Given& g) {
         CutOffOverReleaseOne(g);
         // "retry" here leads back to Play and not to a start: no checking line appears, and the
         // finished update is followed by the game. One start in all shows that the failed first
         // try started no client.
         g.Backend.RecoverError = kInUse;
     },
     "play",
     {"recoverable", "retry"},
     Then(Then(PlayCannotFinish(kInUseText), {"> retry", kFinishingBeforeThePlay}), kPlaysTwo),
     Phase::Ready,
     Tone::Ok,
     false,
     kV2,
     1,
     kV2},
    // A console launcher updates the folder while the window is open: Play
    // waits for it, then starts what it installed.
    {"PlayWaitsForAnotherLauncher",
     HeldOverReleaseOne,
     "play",
     {"poll", "installed=2025.6.2.1", "free", "poll"},
     Then({kWaitingToPlay}, kPlaysTwo),
     Phase::Ready,
     Tone::Ok,
     false,
     kV2,
     1},
    // That launcher was killed half-way: its journal is finished first.
    {"PlayFinishesWhatAnotherLauncherLeftCutOff",
     HeldOverReleaseOne,
     "play",
     {"journal=2025.6.2.1", "free", "poll"},
     Then({kWaitingToPlay, kFinishingBeforeThePlay}, kPlaysTwo),
     Phase::Ready,
     Tone::Ok,
     false,
     kV2,
     1},
    {"ClosingWhilePlayWaitsStartsNothing",
     HeldOverReleaseOne,
     "play",
     {"close", "free", "poll"},
     {kWaitingToPlay},
     Phase::WaitingForLauncher,
     Tone::Warn,
     false,
     kV1,
     0},
    // The player closes the window during the rollback that a crash
    // offered: the rollback ends with the window open, and nothing plays.
    {"ClosingDuringTheCrashsRollbackStartsNothing",
     [](Given& g) {
         UpdatedToTwo(g);
         // The second watch would serve a run after the rollback. The row expects a single start,
         // the one that crashed, so that watch is left over.
         g.Backend.Watches = {Crash(400ms, 3), test::Exited(0)};
         g.Backend.Hold = "rollback";
     },
     "play",
     {"rollback", "close", "release"},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Crashed] Ashfen Warden closed unexpectedly · Right after the update to 2025.6.2.1",
      "? Ashfen Warden closed 1 second after starting, right after updating to 2025.6.2.1. The "
      "previous release is still on this PC. [Roll back to 2025.6.1.1 / Start again]",
      "> rollback", "[RollingBack] Rolling back · To 2025.6.1.1, from the backup on this PC",
      "[RollingBack] " + kClosing,
      "[Ready] Back on 2025.6.1.1 · 2025.6.2.1 is skipped on this PC until a newer release"},
     Phase::Ready,
     Tone::Ok,
     false,
     kV1,
     1},
    // Another launcher began to change the folder while the client ran.
    {"NoGoodRunForAFolderBetweenTwoReleases",
     [](Given& g) {
         UpdatedToTwo(g);
         // Holds the watch open, so that the journal of another update appears while the client is
         // still running. When the client then closes, the window still reports release 2.
         g.Backend.Hold = "watch";
     },
     "play",
     {"journal=2025.6.3.1", "release"},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Ready] Ashfen Warden closed · Release 2025.6.2.1"},
     Phase::Ready,
     Tone::Ok,
     false,
     kV2,
     1,
     std::nullopt},
    {"ACrashByASignalNamesIt",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV2);
         // A client ended by a signal is described by the signal's number in place of an exit
         // code. The name in brackets comes from kSegvName, which is empty on Windows, so the line
         // there ends at "signal 11".
         g.Backend.Watches = {test::KilledBy(11, 3s)};
     },
     "play",
     {},
     {"[Launching] Starting Ashfen Warden · client/ashfenwarden (2025.6.2.1)",
      "[Running] Ashfen Warden 2025.6.2.1 is running · Process 4242; watching its first 60 s",
      "[Crashed] Ashfen Warden closed unexpectedly · After 3 s, killed by signal 11" + kSegvName +
          ". Repair files checks every file."},
     Phase::Crashed,
     Tone::Bad},
    {"AFailedRollbackDoesNotPlay",
     [](Given& g) {
         test::WriteInstalled(g.Client, kV2);
         // The state was written without an earlier release, so the version after "To" is empty.
         // The lambda only throws and needs its return type spelled out. No launching line
         // follows, although the flow was asked to play after the rollback.
         g.Backend.Rollback = []() -> std::string {
             throw InvalidOperationError(
                 "/games/client: no backup of the release before "
                 "2025.6.2.1");
         };
     },
     "rollback",
     {},
     {"[RollingBack] Rolling back · To , from the backup on this PC",
      "[Failed] The rollback failed · /games/client: no backup of the release before "
      "2025.6.2.1"},
     Phase::Failed,
     Tone::Bad},
};

INSTANTIATE_TEST_SUITE_P(Play, LauncherFlowTest, ::testing::ValuesIn(kPlayRows), RowName);

// This question is open for as long as the repair runs. If the repair ends by itself, the question
// is taken away and logged as "> dismissed", after the line with the result; if the player presses
// the button, "> stop" comes before it.
const std::string kStopQuestion =
    "? Repair checks every file against the release and fetches the missing or changed ones. "
    "Your own settings are kept. [Stop]";
const std::string kCheckingFiles = "[Repairing] Checking files · Re-hashing 3 files of 2025.6.2.1";

const FlowRow kRepairRows[] = {
    {"RepairWhileAClientRuns",
     [](Given& g) {
         UpdatedToTwo(g);
         // A running client stops the repair before it begins: no file is checked, and no question
         // is asked. It is a hint and not a failure, hence Ready with a warning tone.
         g.Backend.Running = 1;
     },
     "repair",
     {},
     {"[Ready] Close Ashfen Warden first · 1 client is running from this folder"},
     Phase::Ready,
     Tone::Warn},
    {"ARepairOfFiveFiles",
     [](Given& g) {
         UpdatedToTwo(g);
         // The result counts all 5 files but names the first three, "a, b, c, …". With a single
         // file, as in the next row, the name stands alone and the word is "file".
         g.Backend.Repair = [] { return std::vector<std::string>{"a", "b", "c", "d", "e"}; };
     },
     "repair",
     {},
     {kCheckingFiles, kStopQuestion, "[Ready] Repaired 5 files · a, b, c, …", "> dismissed"},
     Phase::Ready,
     Tone::Ok},
    {"ARepairOfOneFile",
     [](Given& g) {
         UpdatedToTwo(g);
         g.Backend.Repair = [] { return std::vector<std::string>{"bin/a"}; };
     },
     "repair",
     {},
     {kCheckingFiles, kStopQuestion, "[Ready] Repaired 1 file · bin/a", "> dismissed"},
     Phase::Ready,
     Tone::Ok},
    {"ARepairThatFindsNothing",
     UpdatedToTwo,
     "repair",
     {},
     {kCheckingFiles, kStopQuestion, "[Ready] Every file matches the release · Release 2025.6.2.1",
      "> dismissed"},
     Phase::Ready,
     Tone::Ok},
    // The repair first finished an update that was cut off: the window
    // shows the release that is now on disk.
    {"ARepairThatFinishedACutOffUpdateShowsItsRelease",
     [](Given& g) {
         UpdatedToTwo(g);
         g.Backend.Repair = [c = g.Client] {
             // The state on disk changes in the middle of the repair. The first line therefore
             // still names 2025.6.2.1, and the result names 2025.6.3.1, which shows that the model
             // reads the state again at the end.
             test::WriteInstalled(c, "2025.6.3.1", kV2);
             return std::vector<std::string>();
         };
     },
     "repair",
     {},
     {kCheckingFiles, kStopQuestion, "[Ready] Every file matches the release · Release 2025.6.3.1",
      "> dismissed"},
     Phase::Ready,
     Tone::Ok,
     false,
     "2025.6.3.1"},
    {"StopEndsTheRepair",
     [](Given& g) {
         UpdatedToTwo(g);
         // The held repair is never released; "stop" has to cancel it, and the window then says
         // that no file was changed.
         g.Backend.Hold = "repair";
     },
     "repair",
     {"stop"},
     {kCheckingFiles, kStopQuestion, "> stop", "[Ready] Repair stopped · No file was changed"},
     Phase::Ready,
     Tone::Warn},
    // A repair may be moving files when the window closes: the window says
    // that it closes once the repair has ended, and the repair, stopped,
    // shows nothing more.
    {"ClosingDuringARepairWaitsForItsEnd",
     [](Given& g) {
         UpdatedToTwo(g);
         // The close cancels the held repair as "stop" does, but shows neither a result nor ">
         // dismissed". The only line after the question is the one about closing.
         g.Backend.Hold = "repair";
     },
     "repair",
     {"close"},
     {kCheckingFiles, kStopQuestion, "[Repairing] " + kClosing},
     Phase::Repairing,
     Tone::Warn},
    {"AnUnexpectedErrorIsLoggedAndShown",
     [](Given& g) {
         UpdatedToTwo(g);
         // Thrown when the running clients are counted, where the flow expects no such error. It
         // is logged with its type, as an internal error, and shown as unexpected; the same type
         // thrown by the rollback above is reported as a failed rollback.
         g.Backend.RunningError =
             std::make_exception_ptr(InvalidOperationError("the process table is gone"));
     },
     "repair",
     {},
     {"internal error: aw::InvalidOperationError: the process table is gone",
      "[Failed] Unexpected error · the process table is gone"},
     Phase::Failed,
     Tone::Bad},
    {"ARepairOfFilesInUse",
     [](Given& g) {
         UpdatedToTwo(g);
         g.Backend.Repair = []() -> std::vector<std::string> {
             // A file that another program holds is not counted as repaired or as whole: the
             // repair fails, names the file and asks the player to close that program. The stop
             // question is dismissed as after a repair that succeeds.
             throw FilesInUseException({"bin/a"});
         };
     },
     "repair",
     {},
     {kCheckingFiles, kStopQuestion,
      "[Failed] Repair failed · 1 file is in use by another program and could not be checked "
      "(bin/a); close it and repair again",
      "> dismissed"},
     Phase::Failed,
     Tone::Bad},
};

INSTANTIATE_TEST_SUITE_P(Repair, LauncherFlowTest, ::testing::ValuesIn(kRepairRows), RowName);

}  // namespace
}  // namespace aw
