/*
 * Drives an InstallerBackend against a fake server of one release and checks its paths, good-run
 * marker, folder opening, update check, apply, launcher self-update and cancellation. The fixture
 * sets up the release, server, paths and dispatcher, and a test builds its own backend on them.
 * Asynchronous calls are driven to their end through the manual dispatcher, so a test reads as
 * straight-line code. Log lines gather in the fixture until a test takes them out. An apply comes
 * last: it needs the plan from a check and the files from that plan's download.
 */
#include "core/InstallerBackend.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/ManualDispatcher.h"
#include "support/FakeUpdateServer.h"
#include "support/FileText.h"
#include "support/ReleaseBuilder.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "support/TestSigner.h"
#include "support/Throws.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/install/InstallFolder.h"
#include "updates/launch/BuildVersionText.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"

namespace aw {
namespace {

constexpr const char* kVersion = "2025.6.1.1";

// A backend on "root" against a fake server of one release, with its log
// lines and the remember function's calls recorded.
class InstallerBackendTest : public ::testing::Test {
protected:
    // Backends made in one test share the root, the server and the log. The log callback captures
    // the fixture, so a backend must not outlive it. The launcher version passed in, 1.0.5, is
    // below the served 1.1.0, which is what makes a self-update available.
    InstallerBackend Backend(InstallerBackend::Remember remember = {},
                             std::optional<std::string> self_update_path = std::nullopt,
                             const std::string& platform = "linux-x64") {
        return InstallerBackend(
            dispatcher_, std::make_shared<HttpSource>(*Url::Parse(server_.Url())), platform,
            "1.0.5", root_, std::move(self_update_path), {"--window"},
            [this](std::string_view line) {
                // Guards against a line arriving on another thread while the test reads the log.
                const std::lock_guard lock(mutex_);
                log_.emplace_back(line);
            },
            test::TestSigner::Development().Keys(), std::move(remember));
    }

    template <class T>
    T Await(Task<T> task) {
        // Callbacks run here, inside the wait. Result() then rethrows a task's failure, so a
        // failed step ends the test at its Await.
        dispatcher_.RunUntil([&] { return task.IsDone(); });
        return task.Result();
    }

    std::vector<std::string> Logged() {
        const std::lock_guard lock(mutex_);
        // Empties the log as it reads it, so the next call gives only the lines logged since this
        // one.
        return std::exchange(log_, {});
    }

    // Members are built in the order declared: the tree goes into temp_, and server_ serves the
    // tree. Destruction runs backwards, so the server is gone before its folder is.
    test::TempDir temp_;
    test::ReleaseTree tree_ =
        test::ReleaseBuilder{
            .Releases = {{.Version = kVersion, .Files = {{"data/a.txt", "a"}}}},
            .Launcher = test::LauncherBuild{.Version = "1.1.0",
                                            .Files = {{"ashfenwarden-launcher", "new launcher"}}}}
            .Build(temp_ / "server");
    test::FakeUpdateServer server_{tree_.Folder()};
    std::string root_ = temp_ / "root";
    std::string client_ = InstallFolder::ClientFolder(root_);
    ManualDispatcher dispatcher_;
    std::mutex mutex_;
    std::vector<std::string> log_;
};

TEST_F(InstallerBackendTest, TheClientFolderAndTheMarkerFollowTheRoot) {
    InstallerBackend backend = Backend();
    // Spelled with the platform's separator, as the player sees them.
    const auto marker = [](const std::string& client) {
        return FileSystem::Join(FileSystem::Join(client, ".aw"), "good-run");
    };
    EXPECT_EQ(backend.Client(), client_);
    EXPECT_EQ(backend.GoodRunPath(), marker(client_));
    // Moves a backend that is already built, so both paths must be worked out from the current
    // root and not kept from construction.
    backend.SetRoot(temp_ / "other");
    const std::string other_client = FileSystem::Join(temp_ / "other", "client");
    EXPECT_EQ(backend.Client(), other_client);
    EXPECT_EQ(backend.GoodRunPath(), marker(other_client));
    EXPECT_EQ(backend.RunningClients(), 0);
}

TEST_F(InstallerBackendTest, TheGoodRunMarkerIsReadTrimmed) {
    InstallerBackend backend = Backend();
    // No marker yet is an ordinary state: it reads as nullopt and, as the last check shows, logs
    // nothing.
    EXPECT_EQ(backend.LastGoodRun(), std::nullopt);
    FileSystem::CreateDirectories(client_ + "/.aw");
    FileSystem::WriteAllBytes(backend.GoodRunPath(), AsBytes(" 2025.6.1.1\r\n"));
    EXPECT_EQ(backend.LastGoodRun(), kVersion);
    backend.MarkGoodRun("2025.6.2.1");
    // Compares the raw file, so the new version must replace the old text whole, with no line end
    // added.
    EXPECT_EQ(test::ReadText(backend.GoodRunPath()), "2025.6.2.1");
    EXPECT_TRUE(Logged().empty());
}

TEST_F(InstallerBackendTest, TheGoodRunMarkerNeverGoesThroughALinkPlantedAtItsNewFile) {
    InstallerBackend backend = Backend();
    FileSystem::CreateDirectories(client_ + "/.aw");
    // The marker is first written to a ".new" file beside it. The link's target does not exist, so
    // a write that followed the link would create "planted".
    FileSystem::CreateSymlink(temp_ / "planted", backend.GoodRunPath() + ".new");

    backend.MarkGoodRun(kVersion);

    EXPECT_FALSE(FileSystem::EntryExists(temp_ / "planted"));
    // The marker must be a file of its own, not the planted link moved into place.
    EXPECT_EQ(FileSystem::ReadLink(backend.GoodRunPath()), std::nullopt);
    EXPECT_EQ(backend.LastGoodRun(), kVersion);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(InstallerBackendTest, AMarkerThatCannotBeWrittenIsLogged) {
    InstallerBackend backend = Backend();
    FileSystem::CreateDirectories(client_);
    // Without the .aw folder the write fails. MarkGoodRun neither throws nor creates the folder;
    // the failure becomes one log line.
    backend.MarkGoodRun(kVersion);
    const auto log = Logged();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("could not write " + backend.GoodRunPath() + ": ")) << log[0];
    EXPECT_FALSE(FileSystem::EntryExists(client_ + "/.aw"));
}

TEST_F(InstallerBackendTest, ACheckRemembersItsChannel) {
    std::vector<std::string> remembered;
    // The text returned here goes to the log; the nullopt of the second backend below logs
    // nothing.
    InstallerBackend backend = Backend([&](const ChannelFile& channel) {
        remembered.push_back(channel.Version);
        return std::optional<std::string>("update address remembered");
    });
    backend.OpenFolder();
    const UpdatePlan plan = Await(backend.CheckAsync({}));
    EXPECT_EQ(plan.Channel.Version, kVersion);
    EXPECT_EQ(remembered, std::vector<std::string>{kVersion});
    const auto log = Logged();
    EXPECT_NE(std::find(log.begin(), log.end(), "update address remembered"), log.end());

    // The log was emptied just above, so the loop sees only this backend's lines.
    InstallerBackend quiet = Backend([](const ChannelFile&) { return std::nullopt; });
    Await(quiet.CheckAsync({}));
    for (const std::string& line : Logged()) {
        EXPECT_EQ(line.find("update address"), std::string::npos) << line;
    }
}

TEST_F(InstallerBackendTest, ApplyForgetsTheGoodRunAndAMarkerThatStaysIsOnlyLogged) {
    InstallerBackend backend = Backend();
    // Kept in a variable so that it lasts through the download and the apply.
    const auto hold = backend.OpenFolder();
    const UpdatePlan plan = Await(backend.CheckAsync({}));
    Await(backend.DownloadAsync(plan, {}, {}));
    // A folder in the marker's place cannot be deleted as a file.
    FileSystem::CreateDirectories(backend.GoodRunPath() + "/inside");
    const InstallReport report = backend.Apply(plan);
    EXPECT_EQ(report.Version, kVersion);
    bool logged = false;
    for (const std::string& line : Logged()) {
        logged = logged || line.starts_with("could not delete " + backend.GoodRunPath() + ": ");
    }
    EXPECT_TRUE(logged);
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kVersion);

    // The folder has to go before a marker file can be written at the same path.
    FileSystem::RemoveTree(backend.GoodRunPath());
    backend.MarkGoodRun(kVersion);
    // A check that finds nothing to install leaves the marker alone; it is Apply that forgets it.
    const UpdatePlan again = Await(backend.CheckAsync({}));
    EXPECT_TRUE(again.UpToDate);
    EXPECT_EQ(backend.LastGoodRun(), kVersion);
}

TEST_F(InstallerBackendTest, AFailedRecoveryLeavesTheFolderUnlocked) {
    InstallerBackend backend = Backend();
    FileSystem::CreateDirectories(client_ + "/.aw");
    // A journal that cannot be parsed makes the recovery inside OpenFolder throw.
    FileSystem::WriteAllBytes(Installer::JournalPath(client_), AsBytes("{ not json"));
    EXPECT_THROW(backend.OpenFolder(), InvalidDataError);
    // Taking the lock afresh shows that the failed open did not keep it.
    EXPECT_NO_THROW(FolderLock::Take(client_));
}

TEST_F(InstallerBackendTest, AGitCheckoutIsRefusedBeforeTheFolderIsLocked) {
    InstallerBackend backend = Backend();
    FileSystem::CreateDirectories(client_ + "/.git");
    EXPECT_THROW(backend.OpenFolder(), UpdateRefusedException);
    // No .aw folder means the refusal came before anything was written there.
    EXPECT_FALSE(FileSystem::EntryExists(client_ + "/.aw"));
}

TEST_F(InstallerBackendTest, ASelfUpdateReportsItsBytesAndSwapsTheFilesIn) {
    // A build that starts here and says its version, as one must before it
    // is put in place.
    const std::string platform(BuildSettings::Platform);
    const std::string executable = SelfUpdate::ExecutableName(platform);
    const std::string build = test::ReadText(test::TestPrograms::kFakeLauncher);
    // Has to stay set until the self-update is done, and has to name the same version as the
    // release built below.
    const test::ScopedVariable says(
        "AW_TEST_LAUNCHER_OUTPUT",
        BuildVersionText::Of("1.1.0", BuildSettings::UsesDevelopmentKey));
    // The fixture's launcher is plain text that cannot run. The new tree takes the same folder, so
    // server_ goes on serving it.
    FileSystem::RemoveTree(tree_.Folder());
    test::ReleaseBuilder{
        .Releases = {{.Version = kVersion, .Files = {{"data/a.txt", "a"}}}},
        .Platforms = {platform},
        .Launcher = test::LauncherBuild{.Version = "1.1.0", .Files = {{executable, build}}}}
        .Build(tree_.Folder());
    const std::string launcher = temp_ / "launcher";
    FileSystem::CreateDirectories(launcher);
    FileSystem::WriteAllBytes(FileSystem::Join(launcher, executable), AsBytes("old launcher"));
    InstallerBackend backend = Backend({}, FileSystem::Join(launcher, executable), platform);
    EXPECT_EQ(backend.LauncherFolder(), launcher);
    const ChannelFile channel = Await(backend.CheckAsync({})).Channel;
    const auto update = SelfUpdate::Pick(channel, platform, "1.0.5");
    // Stops the test here, as the update is dereferenced below.
    ASSERT_TRUE(update);

    std::mutex samples_mutex;
    std::vector<InstallProgress> samples;
    Await(backend.SelfUpdateAsync(*update,
                                  [&](const InstallProgress& sample) {
                                      const std::lock_guard lock(samples_mutex);
                                      samples.push_back(sample);
                                  },
                                  {}));
    ASSERT_FALSE(samples.empty());
    std::int64_t before = 0;
    for (const InstallProgress& sample : samples) {
        // Each sample must exceed the one before, starting above 0: 5, 9 passes, while 0, 5 or 5,
        // 5 fails.
        EXPECT_GT(sample.Done, before);
        before = sample.Done;
        EXPECT_EQ(sample.Total, update->File.Size);
        EXPECT_EQ(sample.File, platform + ".tar.zst");
        // The launcher comes as one archive, so the figures for the file equal those for the
        // whole.
        EXPECT_EQ(sample.FileDone, sample.Done);
        EXPECT_EQ(sample.FileTotal, update->File.Size);
    }
    EXPECT_EQ(samples.back().Done, update->File.Size);
    EXPECT_EQ(test::ReadText(FileSystem::Join(launcher, executable)), build);
    const auto log = Logged();
    EXPECT_NE(std::find(log.begin(), log.end(), "launcher 1.0.5 -> 1.1.0"), log.end());
}

TEST_F(InstallerBackendTest, WithoutASelfUpdatePathTheLauncherIsNotUpdated) {
    InstallerBackend backend = Backend();
    // The error comes from the call itself, not from a task, and before the update is looked at,
    // so an empty one will do.
    EXPECT_EQ(test::ThrownMessage<InvalidOperationError>(
                  [&] { static_cast<void>(backend.SelfUpdateAsync(LauncherUpdate{}, {}, {})); }),
              "the launcher's self-update is off");
}

TEST_F(InstallerBackendTest, AStoppedTokenCancelsBeforeAnyRequest) {
    InstallerBackend backend = Backend();
    std::stop_source stop;
    stop.request_stop();
    Task<UpdatePlan> check = backend.CheckAsync(stop.get_token());
    // The task is already done with no turn of the dispatcher, and its error comes out only
    // through Result().
    ASSERT_TRUE(check.IsDone());
    EXPECT_THROW(check.Result(), OperationCancelledError);
    EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace aw
