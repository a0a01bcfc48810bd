/*
 * Runs the launcher as a player would from a console, against releases published to a test server,
 * and compares its exit code, its printed lines and what is left in the install folder. A test
 * publishes a release, takes the plan with PlanNow before the run that carries it out, and builds
 * the expected lines from that plan. The # in expected lines stands for values that differ between
 * runs, such as process ids and seconds. The exit codes seen here are 0 for success, 1 for a
 * failure, 2 for a refusal and 3 for a client that closed with an error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "app/Headless.h"
#include "support/ChildProcess.h"
#include "support/ConsoleFixture.h"
#include "support/FolderLinks.h"
#include "support/FolderSnapshot.h"
#include "support/ProcessProbe.h"
#include "support/ProgramReport.h"
#include "support/RawJsonText.h"
#include "support/StandardOutputRedirect.h"
#include "support/TestPrograms.h"
#include "support/TestSigner.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"
#include "updates/install/FolderLock.h"
#include "updates/install/Installer.h"
#include "updates/launch/ClientLauncher.h"
#include "updates/launch/RunningClients.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Events;
using test::ProgressLines;
using Lines = std::vector<std::string>;

// The engine's own lines about what its check read.
const std::string kManifest1 = "manifest 2025.6.1.1: 3 files";
// The delta counts an added file as changed too: its 2 are the 1 added and 1 replaced of the
// installed line that follows an update to release 2.
const std::string kDelta2 = "delta from 2025.6.1.1: 2 changed, 1 removed";
const std::string kPlatform(BuildSettings::Platform);
// Path of the newer launcher's archive on the server, used to show that a check does not download
// it.
const std::string kLauncherBuild = "launcher/1.0.6/" + kPlatform + ".tar.zst";

// Adds the expected lines and the common starting states to the console fixture. Sizes in those
// lines go through Headless::Bytes, the formatter of the code under test, so these tests do not
// pin down how a size is written; they pin down which size is shown.
class ConsoleUpdateTest : public test::ConsoleFixture {
protected:
    // The line that announces `plan`'s update from `from`.
    static std::string UpdateLine(const UpdatePlan& plan, std::string_view from) {
        return "update: " + std::string(from) + " -> " + plan.Channel.Version + ", " +
               std::to_string(plan.ToFetch.size()) + " files, " +
               Headless::Bytes(plan.DownloadBytes) + " to download";
    }
    // The last progress line of a finished download, with the two leading spaces that set progress
    // apart from the event lines.
    static std::string FullProgress(const UpdatePlan& plan) {
        const std::string total = Headless::Bytes(plan.DownloadBytes);
        return "  " + total + " of " + total + " (100%)";
    }
    static std::string Started(std::string_view version) {
        return "started " + ClientName() + " " + std::string(version) +
               " (pid #); watching it for " + std::string(kWatchSeconds) + " s";
    }
    // A client started from the folder that runs for `wait_ms` milliseconds,
    // already listed as running.
    std::unique_ptr<test::ChildProcess> RunningClient(const std::string& wait_ms) const {
        // The copy lies inside the client folder because running clients are recognised by the
        // path of their program. It has a name of its own, so it does not touch a file of the
        // release.
        test::CopyProgram(test::TestPrograms::kFakeClient, client_ + "/tools/runner");
        ProcessStartInfo info;
        info.Executable = client_ + "/tools/runner";
        info.Variables = {{"AW_TEST_CLIENT_WAIT_MS", wait_ms}};
        auto running = std::make_unique<test::ChildProcess>(Process::Start(info));
        // A process only just created may not be listed with its path yet
        // (Wine takes a while to load one): the launcher must find it running.
        EXPECT_TRUE(test::WaitUntil([&] { return !RunningClients::In(client_).empty(); }));
        return running;
    }
    // Release 1 installed by the launcher itself, without a start.
    void InstallFirst() {
        // Publishes release 1 itself, so a test that needs another channel must publish that
        // afterwards.
        Publish(1);
        ASSERT_EQ(Run({"--no-start"}).ExitCode, 0);
    }
};

TEST_F(ConsoleUpdateTest, AFreshFolderGetsTheReleaseAndTheClientStarts) {
    Publish(1);
    // Taken before the run, while the folder is still as the launcher will find it: file count and
    // download size depend on what is installed.
    const UpdatePlan plan = PlanNow();
    const test::LauncherResult result = Run({});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Events(result.Output),
              (Lines{kManifest1, UpdateLine(plan, "nothing"),
                     "installed " + std::string(kV1) +
                         " in # s: 3 added, 0 replaced, 0 removed, 0 patched",
                     Started(kV1)}));
    // Download progress is kept apart from the events, since the number of progress lines depends
    // on how long the transfer takes. Just the last one is fixed.
    EXPECT_EQ(ProgressLines(result.Output).back(), FullProgress(plan));
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
    EXPECT_TRUE(FileSystem::FileExists(client_ + "/.aw/launch"));
}

// Names from outside any one code page: on Windows a launcher that read its
// arguments in the ANSI code page would install into another folder (a
// best-fit "Omega") or fail on a '?'.
TEST_F(ConsoleUpdateTest, TheRootIsExactlyTheFolderNamedInAnyScript) {
    Publish(1);
    const char* const names[] = {
        "Jeux d'\u00E9t\u00E9",            // Latin accents, a space, an apostrophe
        "\u03A9mega",                      // Greek
        "\u041F\u0435\u043F\u0435\u043B",  // Cyrillic
        "\u7070\u306E\u5B88\u308A\u4EBA",  // CJK
        "\U0001D504shfen \u00C6ther",      // beyond 16 bits, and a space
    };
    for (std::size_t index = 0; index < std::size(names); ++index) {
        const std::string name = names[index];
        SCOPED_TRACE(name);
        // A parent for each name, so that the listing below shows exactly what this run created. A
        // name that was converted wrongly would appear there as a different folder.
        const std::string parent = temp_ / ("roots-" + std::to_string(index));
        const std::string root = FileSystem::Join(parent, name);
        const test::LauncherResult result = Run({"--root", root, "--no-start"});
        EXPECT_EQ(result.ExitCode, 0) << result.Output;
        const auto installed = Installer::ReadInstalled(FileSystem::Join(root, "client"));
        // Falls back to "nothing" so that a failed install is reported as a mismatch and the loop
        // goes on to the next name, instead of reading an empty optional.
        EXPECT_EQ(installed ? installed->Version : "nothing", kV1);
        EXPECT_EQ(FileSystem::ListDirectories(parent), Lines{name});
    }
}

TEST_F(ConsoleUpdateTest, AnUpdateTravelsAsPatchesAndIsReported) {
    InstallFirst();
    Publish(2);
    const UpdatePlan plan = PlanNow();
    const test::LauncherResult result = Run({});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Events(result.Output),
              (Lines{kDelta2, UpdateLine(plan, kV1),
                     "installed " + std::string(kV2) +
                         " in # s: 1 added, 1 replaced, 1 removed, 1 patched",
                     Started(kV2)}));
    EXPECT_EQ(ProgressLines(result.Output).back(), FullProgress(plan));
    // The whole file was never requested, so its new content can have come just from the patch.
    EXPECT_TRUE(server_->RequestsFor(ObjectOf(kV2, "data/world.pak")).empty());
}

// The check names the damaged file and the way out, which works: without
// installed.json the release installs anew, and the player's file stays.
TEST_F(ConsoleUpdateTest, ADamagedInstalledStateIsNamedWithWhatToDo) {
    InstallFirst();
    // A file that is in no release, put next to the release's own files to show that the new
    // install leaves it alone.
    FileSystem::WriteAllBytes(client_ + "/data/mine.sav", AsBytes("the player's"));
    const std::string state = Installer::InstalledPath(client_);
    // JSON cut off before its closing brace. The text is 12 bytes long, so the parser misses the
    // comma or brace at byte 13, which is the position the message must give.
    FileSystem::WriteAllBytes(state, AsBytes("{\"schema\": 1"));
    const test::LauncherResult check = Run({"--check"});
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_EQ(Events(check.Output),
              Lines{"failed: " + state +
                    ": not a valid InstalledState: expected a comma or } after the member at "
                    "$.schema (line 1, byte 13); the installed state is damaged: delete this "
                    "file and run again to install the release anew (your own files stay)"});

    FileSystem::RemoveFile(state);
    const test::LauncherResult again = Run({"--no-start"});
    EXPECT_EQ(again.ExitCode, 0) << again.Output;
    // The three release files are still on disk, but without the state nothing records them as
    // installed. They therefore count as replaced, not as added or as already up to date.
    EXPECT_EQ(
        Events(again.Output).back(),
        "installed " + std::string(kV1) + " in # s: 0 added, 3 replaced, 0 removed, 0 patched");
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
    EXPECT_EQ(test::ReadText(client_ + "/data/mine.sav"), "the player's");
}

TEST_F(ConsoleUpdateTest, AnUpToDateFolderStartsTheClientAndCheckOnlySaysSo) {
    InstallFirst();
    // No manifest or delta line is expected: the version in the channel already settles that there
    // is nothing to do.
    EXPECT_EQ(Events(Run({}).Output),
              (Lines{std::string(kV1) + " is the stable release", Started(kV1)}));
    const test::LauncherResult check = Run({"--check"});
    EXPECT_EQ(check.ExitCode, 0);
    EXPECT_EQ(Events(check.Output), Lines{std::string(kV1) + " is the stable release"});
}

TEST_F(ConsoleUpdateTest, CheckMakesNoFolderOrFileWhereNoneWas) {
    const std::string hash(64, 'a');
    // Release 2's channel carries login values; release 1's none.
    const auto publish_with_login = [&] {
        // The raw string is closed and reopened around the hash, which gives {"7": {"build": "b7",
        // "assetsHash": "aaa..."}} with 64 letters.
        test::ReleaseBuilder builder{
            .Releases = {Release(1), Release(2)},
            .Login = test::RawJsonOf(R"({"7": {"build": "b7", "assetsHash": ")" + hash + R"("}})")};
        Publish(builder);
    };
    // The expected file is written with the same formatter as the launcher's, so the snapshots can
    // be compared byte for byte.
    const std::string login_json(AsText(Format::Write(
        LoginFile{1, 2, std::map<std::string, LoginValues>{{"7", LoginValues{"b7", hash}}}})));
    // One starting state of the install folder. Arrange runs on a folder that was just removed and
    // must build whatever the case needs.
    struct Case {
        std::string Name;
        std::function<void()> Arrange;
        // What the check writes: path under the install folder -> content.
        std::map<std::string, std::string> Written;
    };
    const Case cases[] = {
        {"a missing install folder", [] {}, {}},
        {"an empty install folder", [&] { FileSystem::CreateDirectories(root_); }, {}},
        {"a client folder without a state folder",
         [&] {
             FileSystem::CreateDirectories(client_ + "/data");
             FileSystem::WriteAllBytes(client_ + "/data/world.pak", AsBytes("the player's"));
         },
         {}},
        // Every check keeps the login values of a folder the launcher keeps
        // state in, also where it had none yet.
        {"an installed folder", [&] { InstallFirst(); }, {{"client/.aw/login.json", login_json}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Order matters here. The old tree goes first so that no case sees the files of the one
        // before, and the channel with login values is published after Arrange, because
        // InstallFirst publishes release 1 and would otherwise replace it.
        FileSystem::RemoveTree(root_);
        c.Arrange();
        publish_with_login();
        // Recorded apart from the snapshot, because the first two cases differ just in whether the
        // root folder itself exists.
        const bool existed = FileSystem::EntryExists(root_);
        auto expected = test::Snapshot(root_);
        // The expectation is the folder before the check plus the listed files. Comparing whole
        // snapshots therefore catches a missing login file as well as a stray new file or a
        // changed one.
        for (const auto& [path, content] : c.Written) {
            expected[path] = content;
        }

        const test::LauncherResult result = Run({"--check"});

        EXPECT_EQ(result.ExitCode, 0) << result.Output;
        EXPECT_EQ(FileSystem::EntryExists(root_), existed);
        EXPECT_EQ(test::Snapshot(root_), expected);
    }
}

TEST_F(ConsoleUpdateTest, ARequiredReleaseSaysSo) {
    test::ReleaseBuilder builder{.Releases = {Release(1)}, .Required = true};
    Publish(builder);
    const UpdatePlan plan = PlanNow();
    EXPECT_EQ(Events(Run({"--check"}).Output),
              (Lines{kManifest1, UpdateLine(plan, "nothing") + " (required)"}));
}

TEST_F(ConsoleUpdateTest, CheckReportsANewerLauncherAndTheUpdateAndChangesNothing) {
    // The offered launcher is one version above the 1.0.5 that the running one reports, which is
    // what makes the extra line appear.
    test::ReleaseBuilder builder{
        .Releases = {Release(1)},
        .Launcher = test::LauncherBuild{.Version = "1.0.6",
                                        .Files = {{test::LauncherName(), "a new build"}}}};
    Publish(builder);
    const UpdatePlan plan = PlanNow();
    // The archive's size is read from the published channel because it depends on how the test
    // build was packed.
    const std::int64_t build = tree_->Channel().Launcher->Platforms.at(kPlatform).Size;

    const test::LauncherResult result = Run({"--check"});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Events(result.Output), (Lines{"launcher: 1.0.5 -> 1.0.6, " + Headless::Bytes(build),
                                            kManifest1, UpdateLine(plan, "nothing")}));
    // A check may read the channel and the manifest, but it leaves the launcher archive on the
    // server, installs nothing and creates no launch file.
    EXPECT_TRUE(server_->RequestsFor(kLauncherBuild).empty());
    EXPECT_FALSE(Installer::ReadInstalled(client_));
    EXPECT_FALSE(FileSystem::EntryExists(client_ + "/.aw/launch"));
}

TEST_F(ConsoleUpdateTest, AnUnsignedChannelIsRefusedWithTwo) {
    // The channel does carry a signature, but one made with a newly generated key. The launcher
    // must refuse it because of who signed it, not because a signature is absent.
    test::ReleaseBuilder builder{.Releases = {Release(1)}, .Signer = test::TestSigner::Generate()};
    Publish(builder);
    const test::LauncherResult result = Run({});
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(Events(result.Output),
              Lines{"update refused: " + server_->Url() +
                    ": the channel file is not signed by a Ashfen Warden release key"});
}

TEST_F(ConsoleUpdateTest, ACrashRightAfterAnUpdateNamesTheWayBack) {
    InstallFirst();
    Publish(2);
    const UpdatePlan plan = PlanNow();
    // The variable makes the fake client exit with 3. That the launcher also returns 3 is a
    // coincidence of numbers: it returns 3 for a client that exits with 1 as well, as the test of
    // a first install shows.
    const test::LauncherResult result = Run({}, {{"AW_TEST_CLIENT_EXIT", "3"}});
    EXPECT_EQ(result.ExitCode, 3);
    EXPECT_EQ(Events(result.Output),
              (Lines{kDelta2, UpdateLine(plan, kV1),
                     "installed " + std::string(kV2) +
                         " in # s: 1 added, 1 replaced, 1 removed, 1 patched",
                     Started(kV2), "the client closed after # s with code 3",
                     "it was just updated to " + std::string(kV2) +
                         "; AshfenWarden --rollback goes back to " + std::string(kV1)}));

    // Without an update in the same run there is no way back to name.
    const test::LauncherResult again = Run({}, {{"AW_TEST_CLIENT_EXIT", "3"}});
    EXPECT_EQ(again.ExitCode, 3);
    EXPECT_EQ(Events(again.Output),
              (Lines{std::string(kV2) + " is the stable release", Started(kV2),
                     "the client closed after # s with code 3"}));
}

TEST_F(ConsoleUpdateTest, ACrashAfterAFirstInstallHasNoWayBack) {
    Publish(1);
    // A signal has no exit code: the line names the signal instead. Windows
    // has none; there a raised SIGTERM exits with 3.
    const std::string killed =
        kPlatform == "win-x64" ? " with code 3" : ", killed by signal 15 (SIGTERM)";
    // Each pair holds the value given to the fake client and the end of the line it must lead to.
    // The value "killed" makes the client end itself by a signal instead of returning a code.
    const std::pair<const char*, std::string> cases[] = {{"1", " with code 1"}, {"killed", killed}};
    // The first round installs and starts, the second finds the folder up to date and just starts.
    // In both the closing line must be the very last one, which shows that no rollback hint
    // follows it.
    for (const auto& [exit, ending] : cases) {
        const test::LauncherResult result = Run({}, {{"AW_TEST_CLIENT_EXIT", exit}});
        EXPECT_EQ(result.ExitCode, 3);
        EXPECT_EQ(Events(result.Output).back(), "the client closed after # s" + ending);
    }
}

TEST_F(ConsoleUpdateTest, ARollbackStaysOnTheOlderReleaseUntilANewerOne) {
    InstallFirst();
    Publish(2);
    // Release 2 has to be installed over release 1, since a rollback needs an earlier release to
    // return to.
    ASSERT_EQ(Run({"--no-start"}).ExitCode, 0);
    // The rollback is followed by the usual check in the same run. That check finds release 2
    // still offered as stable and must not install it again, so the client starts on release 1.
    const test::LauncherResult result = Run({"--rollback"});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Events(result.Output),
              (Lines{"rolled back to " + std::string(kV1),
                     "stable is " + std::string(kV2) +
                         ", which this folder rolled back from; staying on " + std::string(kV1),
                     Started(kV1)}));
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
}

TEST_F(ConsoleUpdateTest, RepairFetchesADamagedFileAndGoesOn) {
    InstallFirst();
    // The installed state still says release 1 is complete, so just a comparison of the file's
    // content can find this damage.
    FileSystem::WriteAllBytes(client_ + "/data/intro.txt", AsBytes("damaged"));
    const test::LauncherResult result = Run({"--repair", "--no-start"});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Events(result.Output),
              (Lines{"repair: 3 files checked, 1 to fetch", "repaired 1 files: data/intro.txt",
                     std::string(kV1) + " is the stable release"}));
    EXPECT_EQ(AsText(FileSystem::ReadAllBytes(client_ + "/data/intro.txt")),
              "the fens are quiet\n");

    // A second repair reads the files again and finds nothing to fetch, which shows that the first
    // one mended the folder and not merely its report.
    EXPECT_EQ(Events(Run({"--repair", "--no-start"}).Output),
              (Lines{"repair: 3 files checked, 0 to fetch", "every file matches the release",
                     std::string(kV1) + " is the stable release"}));
}

TEST_F(ConsoleUpdateTest, PlayAnywayStartsOneMoreClientWithoutUpdating) {
    InstallFirst();
    Publish(2);
    const UpdatePlan plan = PlanNow();
    // Ten minutes, far longer than the launcher needs, so that the client is certain to be running
    // when the launcher looks for it.
    const auto running = RunningClient("600000");

    const test::LauncherResult result = Run({"--play-anyway"});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Events(result.Output),
              (Lines{kDelta2, UpdateLine(plan, kV1),
                     "1 client(s) running from this folder; starting another on " +
                         std::string(kV1) + " without updating",
                     Started(kV1)}));
    // The update was announced but not begun: nothing of release 2 was downloaded and the
    // installed version is unchanged.
    EXPECT_TRUE(server_->RequestsFor(ObjectOf(kV2, "data/notes.txt")).empty());
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
}

// A rollback or a repair changes the files under a running game no more
// than the update does: each waits until the clients from the folder close.
TEST_F(ConsoleUpdateTest, RollbackAndRepairWaitForRunningClients) {
    InstallFirst();
    Publish(2);
    ASSERT_EQ(Run({"--no-start"}).ExitCode, 0);
    // The rollback must come first, while release 2 is installed over release 1. The repair then
    // works on release 1, which is why the version at the end is the older one.
    for (const std::string operation : {"rollback", "repair"}) {
        SCOPED_TRACE(operation);
        // Three seconds leave the launcher time to find the client running and still let the wait
        // end by itself. The check with a zero timeout at the end of the loop does not wait; it
        // asks whether the client is gone already.
        const auto running = RunningClient("3000");

        const test::LauncherResult result = Run({"--" + operation, "--no-start"});
        EXPECT_EQ(result.ExitCode, 0) << result.Output;
        const Lines events = Events(result.Output);
        // Stops the test here if lines are missing, because the next checks index the first two.
        ASSERT_GE(events.size(), 2U);
        EXPECT_EQ(events[0], "1 client(s) running from this folder (pid #); the " + operation +
                                 " starts when they are closed (Ctrl+C stops)");
        EXPECT_TRUE(events[1].starts_with(operation == "rollback" ? "rolled back to " : "repair: "))
            << events[1];
        // It acted only once the client had gone.
        EXPECT_TRUE((*running)->WaitForExit({}, std::chrono::seconds(0)));
    }
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
}

// Ctrl+C while the apply runs (it has no way to stop halfway) must not be
// followed by the start of a client.
TEST_F(ConsoleUpdateTest, AStopRequestedBeforeTheStartStartsNoClient) {
    InstallFirst();
    std::stop_source stop;
    // Requested before the call, so the outcome does not depend on timing. The start has to notice
    // the stop before it prints a line or writes the launch token.
    stop.request_stop();
    std::string said;
    // Called in this process, so the output is swapped for a string. The sink refers to a local
    // variable, and the previous output must be back before that variable goes away.
    const Headless::Output previous =
        Headless::SetOutput([&said](std::string_view text) { said += text; });
    EXPECT_THROW(
        Headless::StartAsync(client_, kPlatform, true, std::chrono::seconds(1), stop.get_token()),
        OperationCancelledError);
    Headless::SetOutput(previous);
    // Nothing was announced and no token was written. InstallFirst ran with --no-start, so a token
    // found here could come just from this call.
    EXPECT_EQ(said, "");
    EXPECT_FALSE(FileSystem::EntryExists(ClientLauncher::TokenPath(client_)));
}

TEST_F(ConsoleUpdateTest, AFolderThatSkipsTheOnlyReleaseHasNothingToStart) {
    Publish(1);
    FileSystem::CreateDirectories(client_ + "/.aw");
    // The file is a JSON list of versions to pass over. No rollback took place here, yet the line
    // says so, because the launcher goes by this list alone.
    FileSystem::WriteAllBytes(client_ + "/.aw/skip.json",
                              AsBytes("[\"" + std::string(kV1) + "\"]"));
    const test::LauncherResult result = Run({});
    // Having nothing to start is a failure and gives 1, unlike the refusals, which give 2.
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(Events(result.Output),
              (Lines{"stable is " + std::string(kV1) +
                         ", which this folder rolled back from; staying on nothing",
                     "failed: " + client_ + ": nothing is installed"}));
}

TEST_F(ConsoleUpdateTest, AFolderLockedByAnotherLauncherIsRefusedWithTwo) {
    Publish(1);
    // Held by this process in a local variable until the test ends, and so during the launcher's
    // whole run.
    const FolderLock lock = FolderLock::Take(client_);
    const test::LauncherResult result = Run({});
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(Events(result.Output),
              Lines{"update refused: " + client_ + ": another launcher is updating this folder"});
}

// The player moved the client's data to another disk and left a link: the
// check, the update and a repair are refused alike, before any download, and
// nothing changes on either side.
TEST_F(ConsoleUpdateTest, AFolderLinkedToAnotherDiskIsRefusedWithTwo) {
    InstallFirst();
    Publish(2);
    // An ordinary folder beside the install folder stands in for the other disk. What the launcher
    // has to notice is the link, not the device behind it.
    const std::string disk = temp_ / "other disk";
    FileSystem::CreateDirectories(disk);
    FileSystem::Move(client_ + "/data", disk + "/data", false);
    // Where the system does not let the test make a link, the reason is shown and the test is
    // skipped rather than failed.
    if (const auto reason = test::FolderLinks::Make(disk + "/data", client_ + "/data")) {
        GTEST_SKIP() << *reason;
    }
    // Both sides are recorded after the link is in place, so each run is compared with the linked
    // layout and not with the original install.
    const auto client = test::Snapshot(client_);
    const auto moved = test::Snapshot(disk);
    // Begins with a space so that the same text can follow either "update" or "repair".
    const std::string refusal = " refused: " + FileSystem::Join(client_, "data") +
                                " is a link, which the installer never changes files through: "
                                "replace it with what it leads to, or link the whole install "
                                "folder instead";
    // The check and the update read the delta before they meet the link, so its line comes first.
    // The repair is refused before it reports any files checked.
    const struct {
        std::vector<std::string> args;
        Lines events;
    } cases[] = {
        {{"--check"}, {kDelta2, "update" + refusal}},
        {{}, {kDelta2, "update" + refusal}},
        {{"--repair"}, {"repair" + refusal}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.args.empty() ? "an update" : row.args.front());
        const test::LauncherResult result = Run(row.args);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(Events(result.Output), row.events);
        EXPECT_EQ(test::Snapshot(client_), client);
        EXPECT_EQ(test::Snapshot(disk), moved);
    }
    EXPECT_TRUE(server_->RequestsFor(ObjectOf(kV2, "data/notes.txt")).empty());
}

TEST_F(ConsoleUpdateTest, TheLaunchersOwnVariablesDoNotReachTheClient) {
    InstallFirst();
    // The fake client writes the environment it was started with to this file, so the test sees
    // what really reached it.
    const std::string report = temp_ / "client-report";
    const test::LauncherResult result = Run({}, {{"AW_LAUNCHER_UPDATED", "1.0.5"},
                                                 {"AW_LAUNCHER_INSTALLED", "1"},
                                                 {"AW_TEST_CLIENT_REPORT", report}});
    EXPECT_EQ(result.ExitCode, 0);
    const test::ProgramReport seen = test::ProgramReport::Read(report);
    for (const auto& [name, value] : seen.Environment) {
        EXPECT_FALSE(name.starts_with("AW_LAUNCHER_")) << name << "=" << value;
    }
    // The launcher's own variable for the client must be there. Without this check the loop above
    // would also pass on a report that holds no variables.
    EXPECT_TRUE(seen.Value("AW_LAUNCH"));
}

TEST_F(ConsoleUpdateTest, AClosedOutputDoesNotStopTheUpdate) {
    Publish(1);
    ProcessStartInfo info = StartInfo({"--no-start"});
    // Without capturing, the child inherits this process's standard output instead of getting a
    // pipe that the test would read.
    info.CaptureOutput = false;
    // Declared outside the block so that the process handle outlives the redirect, which must be
    // undone right after the start.
    std::optional<test::ChildProcess> launcher;
    {
        // The child takes this process's standard output: for the moment of
        // the start it is a pipe that nobody reads.
        test::StandardOutputRedirect unread;
        // Closed before the start, so that the launcher's first line already meets a pipe without
        // a reader.
        unread.CloseReader();
        launcher.emplace(Process::Start(info));
    }

    // The time limit turns a launcher that hangs on its output into a failed test.
    ASSERT_TRUE((*launcher)->WaitForExit({}, std::chrono::minutes(1)));
    EXPECT_EQ((*launcher)->ExitCode(), 0);
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
}

}  // namespace
}  // namespace aw
