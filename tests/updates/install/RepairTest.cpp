/*
 * Damages an installed client folder in different ways and checks what a repair mends, downloads,
 * sets aside, logs and reports. SetUp installs the first release and clears the server's request
 * list, so Requested shows only what came later. Contents are fetched as objects, while links and
 * executable bits are mended without a download. Several tests compare the folder before and after
 * a refusal or failure, since a repair must have everything it needs before it changes a file.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "support/ConcurrentFiles.h"
#include "support/ExpectThrows.h"
#include "support/FileModes.h"
#include "support/SampleData.h"
#include "support/SymbolicLinks.h"
#include "support/UnreadableFiles.h"
#include "updates/base/Errors.h"
#include "updates/format/Format.h"
#include "updates/install/FolderLock.h"
#include "updates/transport/FallbackSource.h"

namespace aw::test {
namespace {

// The first release installed; the server's requests forgotten.
class RepairTest : public JournalTest {
protected:
    // The order matters: state_ can only be read once the install has written it, and the requests
    // are cleared last so that tests can expect an exact list.
    void SetUp() override {
        Serve(ReleasesUpTo(1));
        tree_->Install(client_, kV1);
        state_ = Text(Installer::InstalledPath(client_));
        server_->ClearRequests();
    }

    std::vector<std::string> Repair(const ProgressSink& progress = {}) {
        return installer_->RepairAsync(client_, progress, {});
    }

    // The paths the server was asked for, in order.
    std::vector<std::string> Requested() const {
        std::vector<std::string> paths;
        for (const FakeRequest& request : server_->Requests()) {
            paths.push_back(request.Path);
        }
        return paths;
    }

    // Nothing of a repair stays behind, and the lock is free again.
    void ExpectClean() const {
        // Taking the lock throws while it is held, so the last line fails the test if the repair
        // kept it. Dispose gives it back at once for the next repair.
        EXPECT_FALSE(FileSystem::EntryExists(Installer::StagingRoot(client_) + "/repair"));
        EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(client_)));
        FolderLock::Take(client_).Dispose();
    }

    std::string state_;  // installed.json as the release's install wrote it
};

TEST_F(RepairTest, AFolderThatMatchesIsLeftAlone) {
    // The release brings "config.ini" as a seed, which belongs to the player once installed. A
    // repair neither counts it among the 4 files nor restores it.
    WriteText(client_ + "/config.ini", "the player's");

    EXPECT_EQ(Repair(), std::vector<std::string>{});

    EXPECT_EQ(log_, std::vector<std::string>{"repair: 4 files checked, 0 to fetch"});
    EXPECT_EQ(Requested(), std::vector<std::string>{});
    EXPECT_EQ(Text(Installer::InstalledPath(client_)), state_);
    EXPECT_FALSE(FileSystem::EntryExists(Installer::BackupRoot(client_)));
    ExpectClean();
}

TEST_F(RepairTest, BrokenFilesAreFetchedAsObjectsAndTheOldOnesSetAside) {
    // Four kinds of damage: a missing file, one that only its content gives away, one of another
    // length, and one wrong in both content and executable bit.
    FileSystem::RemoveFile(client_ + "/data/a.txt");
    WriteText(client_ + "/data/b.txt", "b X");  // the same length
    WriteText(client_ + "/data/old.txt", "old and longer");
    FileSystem::SetExecutable(client_ + "/bin/game", false);
    WriteText(client_ + "/bin/game", "game X");
    WriteText(client_ + "/config.ini", "the player's");

    EXPECT_EQ(Repair(),
              (std::vector<std::string>{"bin/game", "data/a.txt", "data/b.txt", "data/old.txt"}));

    auto expected = FilesOf(kV1);
    expected["config.ini"] = "the player's";
    EXPECT_EQ(Files(), expected);
    // "data/a.txt" is not in the backup, because there was no old file to set aside. "bin/game" is
    // there without its executable mark, just as it was found.
    EXPECT_EQ(Snapshot(Backup("repair")),
              (std::map<std::string, std::string>{{"bin", "<folder>"},
                                                  {"bin/game", "game X"},
                                                  {"data", "<folder>"},
                                                  {"data/b.txt", "b X"},
                                                  {"data/old.txt", "old and longer"}}));
    EXPECT_EQ(Text(Installer::InstalledPath(client_)), state_);
    // Nothing but objects is asked for: no channel, manifest or pack.
    for (const std::string& path : Requested()) {
        EXPECT_TRUE(path.starts_with("objects/")) << path;
    }
    EXPECT_EQ(Requested().size(), 4u);
    EXPECT_EQ(log_, std::vector<std::string>{"repair: 4 files checked, 4 to fetch"});
    ExpectClean();
}

TEST_F(RepairTest, WrongLinksAloneAreMadeAgainWithoutDownloadOrChannel) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    // An undecided fallback would read the channel first; links need none.
    auto fallback = std::make_shared<FallbackSource>(SourceFor(*server_), SourceFor(*server_));
    installer_ = MakeInstaller(fallback);
    FileSystem::RemoveFile(client_ + "/bin/current");

    EXPECT_EQ(Repair(), std::vector<std::string>{"bin/current"});

    EXPECT_EQ(Files(), FilesOf(kV1));
    EXPECT_EQ(Requested(), std::vector<std::string>{});
    // Still undecided, which shows that neither source was tried.
    EXPECT_FALSE(fallback->Decided());
    ExpectClean();
}

TEST_F(RepairTest, WrongExecutableBitsAreSetWithoutADownload) {
    if (!FileSystem::HasExecutableBits()) {
        GTEST_SKIP() << "Windows files have no executable bits: any file may be started";
    }
    FileSystem::SetExecutable(client_ + "/bin/game", false);
    FileSystem::SetExecutable(client_ + "/data/b.txt", true);
    FileSystem::SetExecutable(client_ + "/config.ini", true);  // a seed is the player's
    auto expected = FilesOf(kV1);
    // Files marks an executable with " +x". The mark on "config.ini" must survive, as the repair
    // passes over seeds.
    expected["config.ini"] += " +x";

    EXPECT_EQ(Repair(), (std::vector<std::string>{"bin/game", "data/b.txt"}));

    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(Requested(), std::vector<std::string>{});
    EXPECT_EQ(log_, std::vector<std::string>{"repair: 4 files checked, 0 to fetch"});
    // The bits are changed in place, so no file is set aside.
    EXPECT_EQ(Snapshot(Backup("repair")), (std::map<std::string, std::string>{}));
    ExpectClean();
    EXPECT_EQ(Repair(), std::vector<std::string>{});
}

TEST_F(RepairTest, ABrokenFileMakesAnUndecidedFallbackReadTheChannelFirst) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    auto fallback = std::make_shared<FallbackSource>(SourceFor(*server_), SourceFor(*server_));
    installer_ = MakeInstaller(fallback);
    FileSystem::RemoveFile(client_ + "/bin/current");
    // The link exists but points to the wrong target, so unlike a missing one it has to be set
    // aside.
    FileSystem::CreateSymlink("elsewhere", client_ + "/bin/current");
    FileSystem::RemoveFile(client_ + "/data/a.txt");

    // Files come before links in the result, even though "bin/current" sorts before "data/a.txt".
    EXPECT_EQ(Repair(), (std::vector<std::string>{"data/a.txt", "bin/current"}));

    EXPECT_TRUE(fallback->Decided());
    const auto requested = Requested();
    // Guards the indexing below. Only the first and the last request are fixed: the channel
    // settles which source to use, and the object comes at the end.
    ASSERT_GE(requested.size(), 3u);
    EXPECT_EQ(requested[0], "channels/stable.json");
    EXPECT_EQ(requested.back(), Format::ObjectPath(tree_->Entry(kV1, "data/a.txt").Sha256));
    EXPECT_EQ(Files(), FilesOf(kV1));
    EXPECT_EQ(
        Snapshot(Backup("repair")),
        (std::map<std::string, std::string>{{"bin", "<folder>"}, {"bin/current", "-> elsewhere"}}));
}

TEST_F(RepairTest, AFileInUseStopsTheRepairBeforeAnyFetch) {
    // This file really is broken, so a repair that went on past the unreadable one would have
    // something to fetch.
    WriteText(client_ + "/data/a.txt", "alpha X");
    // The lock file is opened by the user the check runs as.
    FolderLock::Take(client_).Dispose();
    FileModes::OpenToAll(client_ + "/.aw/lock");
    // Taken once the lock file exists, so that its creation cannot count as a change.
    const auto before = Snapshot(client_);
    {
        // Lives only in this block: the file must be readable again before the snapshot below
        // reads it.
        const UnreadableFiles unreadable(temp_.Path(), {client_ + "/data/b.txt"});
        ExpectThrows<FilesInUseException>(
            [&] { Repair(); },
            UnreadableFiles::ByRights()
                ? "1 file could not be checked: this user may not read it (data/b.txt); give "
                  "this user the right to read it, or repair as its owner"
                : "1 file is in use by another program and could not be checked (data/b.txt); "
                  "close it and repair again");
    }

    EXPECT_EQ(Snapshot(client_), before);
    EXPECT_EQ(Requested(), std::vector<std::string>{});
    // The one line names the unreadable file; the usual count of checked files is not logged when
    // the check fails.
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_TRUE(log_[0].starts_with("repair: cannot read data/b.txt: ")) << log_[0];
    ExpectClean();
}

TEST_F(RepairTest, AFailedFetchChangesNothingAndTheNextRepairStartsOver) {
    FileSystem::RemoveFile(client_ + "/data/a.txt");
    WriteText(client_ + "/data/b.txt", "b X");
    const std::string object = Format::ObjectPath(tree_->Entry(kV1, "data/b.txt").Sha256);
    // Only the second object fails. "data/a.txt" could be fetched, yet it must not appear in the
    // folder either.
    server_->AddFault(object, FakeFault{.Status = 404});
    const auto files = Files();

    EXPECT_THROW(Repair(), HttpStatusException);

    EXPECT_EQ(Files(), files);
    EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(client_)));
    // No backup folder yet: old files are set aside only after every fetch has succeeded.
    EXPECT_FALSE(FileSystem::EntryExists(Backup("repair")));
    FolderLock::Take(client_).Dispose();
    server_->ClearFaults();

    EXPECT_EQ(Repair(), (std::vector<std::string>{"data/a.txt", "data/b.txt"}));
    EXPECT_EQ(Files(), FilesOf(kV1));
    ExpectClean();
}

TEST_F(RepairTest, RefusalsComeBeforeAnyChange) {
    {
        // Held for this block only, as the refusals below must come from other causes than the
        // lock.
        const FolderLock held = FolderLock::Take(client_);
        ExpectThrows<FolderHeldException>([&] { Repair(); },
                                          client_ + ": another launcher is updating this folder");
    }
    FileSystem::RemoveFile(Installer::InstalledPath(client_));
    ExpectThrows<InvalidOperationError>([&] { Repair(); }, client_ + ": nothing is installed");
    // The installed state is still missing here, so getting this message shows that the git check
    // comes before the one for an installed release.
    FileSystem::CreateDirectories(client_ + "/.git");
    ExpectThrows<UpdateRefusedException>(
        [&] { Repair(); }, client_ + " is a git checkout, which the installer never changes");
}

TEST_F(RepairTest, ProgressChecksThenDownloads) {
    FileSystem::RemoveFile(client_ + "/data/a.txt");
    WriteText(client_ + "/data/b.txt", "b X");
    // The sink can be called from several download threads at once, so the list needs a lock.
    std::mutex lock;
    std::vector<InstallProgress> samples;
    // Download progress counts compressed bytes, so the total is the sum of the two Z values, not
    // of the file sizes.
    const std::int64_t z = tree_->Entry(kV1, "data/a.txt").Z + tree_->Entry(kV1, "data/b.txt").Z;

    Repair([&](const InstallProgress& sample) {
        const std::lock_guard guard(lock);
        samples.push_back(sample);
    });

    const auto first_download =
        std::ranges::find(samples, InstallPhase::Downloading, &InstallProgress::Phase);
    ASSERT_NE(first_download, samples.end());
    std::int32_t most_files = 0;
    // Together with the loop further down this shows that the phases never mix: each sample before
    // the first download is a check, and each one after it a download.
    for (auto sample = samples.begin(); sample != first_download; ++sample) {
        EXPECT_EQ(sample->Phase, InstallPhase::Checking);
        EXPECT_EQ(sample->FilesTotal, 4);
        // Takes the highest count instead of the last, so the order in which the samples arrive
        // does not matter.
        most_files = std::max(most_files, sample->Files);
    }
    EXPECT_EQ(most_files, 4);
    EXPECT_TRUE(std::any_of(samples.begin(), first_download, [](const InstallProgress& sample) {
        return sample.Done == sample.Total && sample.Files == 4;
    }));
    for (auto sample = first_download; sample != samples.end(); ++sample) {
        EXPECT_EQ(sample->Phase, InstallPhase::Downloading);
        EXPECT_EQ(sample->Total, z);
    }
    EXPECT_EQ(samples.back(),
              (InstallProgress{InstallPhase::Downloading, z, z, std::nullopt, 0, 0, 0, 0}));
}

TEST_F(RepairTest, EightFilesAreFetchedAtOnce) {
    ReleaseInput release{.Version = kV1};
    for (int i = 0; i < 10; ++i) {
        // Each file has its own seed and so its own content and object. Random bytes barely
        // compress, which keeps all ten downloads large enough to overlap.
        release.Files.emplace("data/f" + std::to_string(i),
                              std::string(AsText(RandomBytes(300'000, i + 1))));
    }
    // Replaces the release that SetUp installed; the folder has to be empty before the new one
    // goes in.
    FileSystem::RemoveTree(client_);
    Serve({.Releases = {release}});
    tree_->Install(client_, kV1);
    for (int i = 0; i < 10; ++i) {
        FileSystem::RemoveFile(client_ + "/data/f" + std::to_string(i));
    }
    ConcurrentFiles concurrency(InstallPhase::Downloading, 8);

    // Passed by reference, because the sink would otherwise count in a copy and this object would
    // see nothing.
    EXPECT_EQ(Repair(std::ref(concurrency)).size(), 10u);

    // With ten files waiting, the limit of eight is both reached and never passed.
    EXPECT_EQ(concurrency.Most(), 8u);
    EXPECT_EQ(concurrency.Threads(), 8u);
}

}  // namespace
}  // namespace aw::test
