// The view model over the real backend and engine, against a fake update
// server and the fake client program: what a player sees from a fresh
// install to a repair, one log line at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/InstallerBackend.h"
#include "core/LauncherViewModel.h"
#include "core/ManualDispatcher.h"
#include "support/ChildProcess.h"
#include "support/FakeUpdateServer.h"
#include "support/FileText.h"
#include "support/ImmutableFile.h"
#include "support/ProcessProbe.h"
#include "support/ReleaseBuilder.h"
#include "support/SampleRelease.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "support/TestSigner.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Bytes.h"
#include "updates/install/FolderLock.h"
#include "updates/install/InstallFolder.h"
#include "updates/launch/ClientLauncher.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"

namespace aw {
namespace {

using namespace std::chrono_literals;

constexpr const char* kV1 = test::kSampleV1;
constexpr const char* kV2 = test::kSampleV2;

// The releases are published for this build's platform, whose client program
// the launcher starts.
const std::string kPlatform(BuildSettings::Platform);
const std::string kClientProgram = "client/" + ClientLauncher::ExecutableName(kPlatform);

// Release 1 or 2: the fake client, a world that the second release patches,
// an intro that it drops and notes that it adds.
test::ReleaseInput Release(int number) {
    test::ReleaseInput release =
        test::SampleRelease(number, test::ReadText(test::TestPrograms::kFakeClient));
    if (number == 2) {
        release.Notes = "## The warden\n- arrives\n";
    }
    return release;
}

class LauncherEndToEndTest : public ::testing::Test {
protected:
    LauncherEndToEndTest() {
        model_.Log.Subscribe([this](std::string_view line) { log_.emplace_back(line); });
    }

    ~LauncherEndToEndTest() override {
        model_.Close();
        dispatcher_.RunUntilIdle();
    }

    void Publish(test::ReleaseBuilder builder) {
        builder.Platforms = {kPlatform};
        FileSystem::RemoveTree(server_folder_);
        builder.Build(server_folder_);
    }

    void Publish(int releases) {
        test::ReleaseBuilder builder;
        for (int number = 1; number <= releases; ++number) {
            builder.Releases.push_back(Release(number));
        }
        Publish(builder);
    }

    // Runs `flow` to its end and gives the lines it logged.
    std::vector<std::string> Run(Task<void> flow) {
        dispatcher_.RunUntil([&] { return flow.IsDone(); });
        flow.Result();
        return std::exchange(log_, {});
    }

    // A watch long enough for the client to end in, even under sanitizers.
    static LauncherOptions Options() {
        LauncherOptions options;
        options.Watch = 20s;
        return options;
    }

    // The lines of a play whose client exits with 0 at once.
    static std::vector<std::string> Played(const std::string& version) {
        return {"[Launching] Starting Ashfen Warden · " + kClientProgram + " (" + version + ")",
                "[Running] Ashfen Warden " + version +
                    " is running · Process <pid>; watching its first 20 s",
                "[Ready] Ashfen Warden closed · Release " + version};
    }

    // `lines` with the process id after "Process " as "<pid>".
    static std::vector<std::string> Masked(std::vector<std::string> lines) {
        for (std::string& line : lines) {
            const std::size_t at = line.find("Process ");
            if (at != std::string::npos) {
                const std::size_t from = at + 8;
                const std::size_t end = line.find_first_not_of("0123456789", from);
                line.replace(from, end - from, "<pid>");
            }
        }
        return lines;
    }

    std::string Checking() const { return "[Checking] Checking for updates · " + server_.Url(); }

    // Starts the engine child on the client folder: `operation` with the
    // given variables besides.
    Process StartEngine(const std::string& operation,
                        std::map<std::string, std::string> variables) const {
        ProcessStartInfo info;
        info.Executable = test::TestPrograms::kEngineChild;
        info.Variables = std::move(variables);
        info.Variables["AW_TEST_ENGINE_OPERATION"] = operation;
        info.Variables["AW_TEST_ENGINE_FOLDER"] = client_;
        return Process::Start(info);
    }

    // Stages the published update and applies it in the engine child, which
    // is killed after the journal's `step`th step.
    void CutOffUpdate(int step) const {
        Installer stager(std::make_shared<HttpSource>(*Url::Parse(server_.Url())), kPlatform,
                         test::TestSigner::Development().Keys());
        stager.DownloadAsync(client_, stager.CheckAsync(client_, {}), {}, {});
        test::ChildProcess apply(
            StartEngine("apply", {{"AW_TEST_ENGINE_URL", server_.Url()},
                                  {"AW_TEST_ENGINE_KILL_AT", std::to_string(step)}}));
        ASSERT_TRUE(apply->WaitForExit());
    }

    // Whether the backend logged `line`.
    bool BackendSaid(std::string_view line) {
        const std::lock_guard lock(backend_log_mutex_);
        return std::ranges::find(backend_log_, line) != backend_log_.end();
    }

    test::TempDir temp_;
    std::string server_folder_ = temp_ / "server";
    bool published_ = (FileSystem::CreateDirectories(server_folder_), true);
    test::FakeUpdateServer server_{server_folder_};
    std::string root_ = temp_ / "root";
    std::string client_ = InstallFolder::ClientFolder(root_);
    test::ScopedVariable exit_code_{"AW_TEST_CLIENT_EXIT", "0"};
    ManualDispatcher dispatcher_;
    std::vector<std::string> backend_log_;
    std::mutex backend_log_mutex_;
    InstallerBackend backend_{dispatcher_,
                              std::make_shared<HttpSource>(*Url::Parse(server_.Url())),
                              kPlatform,
                              "1.0.5",
                              root_,
                              std::nullopt,
                              {},
                              [this](std::string_view line) {
                                  const std::lock_guard lock(backend_log_mutex_);
                                  backend_log_.emplace_back(line);
                              },
                              test::TestSigner::Development().Keys()};
    LauncherViewModel model_{backend_, dispatcher_, Options()};
    std::vector<std::string> log_;
};

TEST_F(LauncherEndToEndTest, FromAFreshInstallToARepair) {
    Publish(1);
    auto log = Run(model_.StartAsync());
    ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], Checking());
    EXPECT_TRUE(log[1].starts_with("[Downloading] Installing Ashfen Warden 2025.6.1.1 · 3 files, "))
        << log[1];
    EXPECT_EQ(log[2], "[Installing] Installing · 3 files");
    EXPECT_EQ(log[3], "[Ready] Installed 2025.6.1.1 · 3 added, 0 replaced, 0 removed");
    EXPECT_EQ(model_.NewsTitle(), "Welcome to Ashfen Warden");
    EXPECT_EQ(model_.VersionText(), kV1);

    // The client exits with 0 within the watch, which marks a good run.
    EXPECT_EQ(Masked(Run(model_.PlayAsync())), Played(kV1));
    EXPECT_EQ(test::ReadText(backend_.GoodRunPath()), kV1);

    // The second release comes through a patch, and forgets the good run.
    Publish(2);
    log = Run(model_.StartAsync());
    ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], Checking());
    EXPECT_TRUE(log[1].starts_with("[Downloading] Downloading 2025.6.2.1 · 2 files, ")) << log[1];
    EXPECT_EQ(log[2], "[Installing] Installing · 2 files");
    EXPECT_EQ(log[3], "[Ready] Updated to 2025.6.2.1 · 1 added, 1 replaced, 1 removed, 1 patched");
    EXPECT_FALSE(FileSystem::FileExists(backend_.GoodRunPath()));
    dispatcher_.RunUntilIdle();
    EXPECT_EQ(model_.NewsTitle(), "What's new in 2025.6.2.1");
    EXPECT_EQ(model_.NewsText(), "The warden\n• arrives");

    // It crashes right after the update; the player rolls back, and the
    // restored release plays.
    {
        const test::ScopedVariable crash("AW_TEST_CLIENT_EXIT", "3");
        Task<void> play = model_.PlayAsync();
        dispatcher_.RunUntil([&] { return model_.HasPrompt(); });
        EXPECT_EQ(Masked(std::exchange(log_, {})),
                  (std::vector<std::string>{
                      "[Launching] Starting Ashfen Warden · " + kClientProgram + " (2025.6.2.1)",
                      "[Running] Ashfen Warden 2025.6.2.1 is running · Process <pid>; watching "
                      "its first 20 s",
                      "[Crashed] Ashfen Warden closed unexpectedly · Right after the update to "
                      "2025.6.2.1",
                      "? Ashfen Warden closed 1 second after starting, right after updating to "
                      "2025.6.2.1. The previous release is still on this PC. [Roll back to "
                      "2025.6.1.1 / Start again]"}));
    }
    model_.Prompt()->Actions->at(0).Command.Execute();
    dispatcher_.RunUntil([&] {
        return !model_.Busy() && model_.Phase() == Phase::Ready &&
               model_.Status() == "Ashfen Warden closed";
    });
    std::vector<std::string> expected = {
        "> rollback", "[RollingBack] Rolling back · To 2025.6.1.1, from the backup on this PC",
        "[Ready] Back on 2025.6.1.1 · 2025.6.2.1 is skipped on this PC until a newer release"};
    for (const std::string& line : Played(kV1)) {
        expected.push_back(line);
    }
    EXPECT_EQ(Masked(std::exchange(log_, {})), expected);
    EXPECT_EQ(model_.VersionText(), kV1);

    // A damaged file is fetched again.
    FileSystem::WriteAllBytes(client_ + "/data/world.pak", AsBytes("damaged"));
    log = Run(model_.RepairAsync());
    ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], "[Repairing] Checking files · Re-hashing 3 files of 2025.6.1.1");
    EXPECT_EQ(log[1],
              "? Repair checks every file against the release and fetches the missing or "
              "changed ones. Your own settings are kept. [Stop]");
    EXPECT_TRUE(log[2].starts_with(
        "[Repairing] Repairing files · Fetching the missing and changed files, "))
        << log[2];
    EXPECT_EQ(log[3], "[Ready] Repaired 1 file · data/world.pak");
    EXPECT_EQ(log[4], "> dismissed");
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
    EXPECT_NO_THROW(FolderLock::Take(client_));
}

// A window that opens over a damaged installed.json shows why and leaves
// the folder as it was, unlocked; the settings stay open to the player.
TEST_F(LauncherEndToEndTest, ADamagedInstalledStateIsShownWithItsFile) {
    Publish(1);
    Run(model_.StartAsync());
    const std::string state = Installer::InstalledPath(client_);
    FileSystem::WriteAllBytes(state, AsBytes("{\"schema\": 1, \"version\": "));
    LauncherViewModel reopened(backend_, dispatcher_, Options());
    EXPECT_EQ(reopened.VersionText(), "not installed");
    Task<void> start = reopened.StartAsync();
    dispatcher_.RunUntil([&] { return start.IsDone(); });
    start.Result();
    EXPECT_EQ(reopened.Status(), "The installed state is damaged");
    EXPECT_TRUE(reopened.Detail().starts_with(state + ": not a valid InstalledState: "))
        << reopened.Detail();
    EXPECT_TRUE(reopened.CanOpenSettings());
    EXPECT_FALSE(reopened.CanRepair());
    EXPECT_EQ(test::ReadText(state), "{\"schema\": 1, \"version\": ");
    EXPECT_NO_THROW(FolderLock::Take(client_));
    reopened.Close();
    dispatcher_.RunUntilIdle();
}

TEST_F(LauncherEndToEndTest, AnUnsignedChannelIsRefused) {
    Publish(1);
    Run(model_.StartAsync());
    Publish(test::ReleaseBuilder{.Releases = {Release(1), Release(2)},
                                 .Signer = test::TestSigner::Generate()});
    EXPECT_EQ(Run(model_.StartAsync()),
              (std::vector<std::string>{
                  Checking(), "[Refused] Update refused · 2025.6.1.1 still starts",
                  "? The update was refused: " + server_.Url() +
                      ": the channel file is not signed by a Ashfen Warden release key. Nothing "
                      "was downloaded and nothing on this PC changed. Play starts 2025.6.1.1. "
                      "[Try again]"}));
    EXPECT_EQ(model_.Phase(), Phase::Refused);
    EXPECT_EQ(model_.VersionText(), kV1);
    EXPECT_NO_THROW(FolderLock::Take(client_));
}

// An update that a held file stopped half-way leaves the folder between two
// releases: Play starts no client there and records no good run. Once the
// file is free, Repair finishes the update first, and the window names the
// release on disk; Play then starts it.
TEST_F(LauncherEndToEndTest, NothingPlaysOnAHalfUpdatedFolder) {
    Publish(1);
    Run(model_.StartAsync());
    Publish(2);
    std::optional<test::ImmutableFile> held;
    if (kPlatform == "win-x64") {
        // Another program holds the file through the whole update.
        held.emplace(client_ + "/data/world.pak");
        if (!held->IsSet()) {
            GTEST_SKIP() << "the file cannot be held here";
        }
        Run(model_.StartAsync());
        EXPECT_EQ(model_.Status(), "The update failed");
    } else {
        // A mark that is there before the update is refused before its first
        // change; one that comes after the update was cut off stops the rest.
        CutOffUpdate(3);
        held.emplace(client_ + "/data");
        if (!held->IsSet()) {
            GTEST_SKIP() << "the immutable flag cannot be set here";
        }
    }
    ASSERT_TRUE(Installer::ReadJournal(client_)) << "the update did not stop half-way";

    const std::string report = temp_ / "client-report";
    const test::ScopedVariable reporting("AW_TEST_CLIENT_REPORT", report);
    Run(model_.PlayAsync());
    EXPECT_EQ(model_.Status(), "Ashfen Warden did not start");
    EXPECT_TRUE(
        model_.Detail().starts_with("The interrupted update to 2025.6.2.1 could not be finished: "))
        << model_.Detail();
    ASSERT_TRUE(model_.Prompt());
    EXPECT_EQ(model_.Prompt()->Actions->front().Label, "Try again");
    EXPECT_FALSE(FileSystem::EntryExists(report)) << "a client started on a half-updated folder";
    EXPECT_FALSE(FileSystem::EntryExists(backend_.GoodRunPath()));
    EXPECT_EQ(model_.VersionText(), kV1);
    EXPECT_NO_THROW(FolderLock::Take(client_));

    held.reset();
    Run(model_.RepairAsync());
    EXPECT_TRUE(BackendSaid("finishing the interrupted update to 2025.6.2.1"));
    EXPECT_EQ(model_.Status(), "Every file matches the release");
    EXPECT_EQ(model_.Detail(), "Release 2025.6.2.1");
    EXPECT_EQ(model_.VersionText(), kV2);
    EXPECT_EQ(Masked(Run(model_.PlayAsync())), Played(kV2));
    EXPECT_EQ(test::ReadText(backend_.GoodRunPath()), kV2);
    EXPECT_TRUE(FileSystem::EntryExists(report));
}

// An update killed after its second step: Play finishes it, then starts the
// release that it installed.
TEST_F(LauncherEndToEndTest, PlayFinishesAnUpdateThatWasKilled) {
    if (kPlatform == "win-x64") {
        GTEST_SKIP() << "the Windows build's engine child only holds the lock";
    }
    Publish(1);
    Run(model_.StartAsync());
    Publish(2);
    CutOffUpdate(3);
    ASSERT_TRUE(Installer::ReadJournal(client_)) << "the update was not cut off";

    std::vector<std::string> expected = {
        "[Installing] Finishing the interrupted update · The update to 2025.6.2.1, before Ashfen "
        "Warden starts"};
    for (const std::string& line : Played(kV2)) {
        expected.push_back(line);
    }
    EXPECT_EQ(Masked(Run(model_.PlayAsync())), expected);
    EXPECT_EQ(model_.VersionText(), kV2);
    EXPECT_EQ(test::ReadText(backend_.GoodRunPath()), kV2);
    EXPECT_FALSE(FileSystem::EntryExists(client_ + "/data/intro.txt"));
}

// Another process holds the folder's lock: Play waits, starting nothing,
// and plays once the lock is free.
TEST_F(LauncherEndToEndTest, PlayWaitsWhileAnotherProcessHoldsTheFolder) {
    Publish(1);
    Run(model_.StartAsync());
    const std::string held = temp_ / "held";
    std::optional<test::ChildProcess> holder(
        std::in_place, StartEngine("lock", {{"AW_TEST_ENGINE_REPORT", held}}));
    ASSERT_TRUE(test::WaitUntil([&] { return FileSystem::FileExists(held); }));
    ASSERT_EQ(test::ReadText(held), "held");

    Task<void> play = model_.PlayAsync();
    dispatcher_.RunUntil(
        [&] { return model_.Phase() == Phase::WaitingForLauncher || play.IsDone(); });
    ASSERT_FALSE(play.IsDone()) << model_.Status();
    EXPECT_EQ(model_.Status(), "Another launcher is changing this folder");
    EXPECT_EQ(model_.Detail(), "Ashfen Warden starts when it has finished");
    dispatcher_.Advance(LauncherOptions().Poll);
    EXPECT_EQ(model_.Phase(), Phase::WaitingForLauncher);
    EXPECT_FALSE(model_.CanPlay());

    holder.reset();
    dispatcher_.Advance(LauncherOptions().Poll);
    std::vector<std::string> expected = {
        "[WaitingForLauncher] Another launcher is changing this folder · Ashfen Warden starts "
        "when it has finished"};
    for (const std::string& line : Played(kV1)) {
        expected.push_back(line);
    }
    EXPECT_EQ(Masked(Run(std::move(play))), expected);
}

}  // namespace
}  // namespace aw
