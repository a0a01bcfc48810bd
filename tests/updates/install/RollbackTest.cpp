/*
 * Drives the installer's rollback on a real client folder against a fake release server, then
 * compares files, installed state, log lines and requests with what the restored release calls
 * for. Releases are served first, the folder is brought forward by an install and updates, and
 * Rollback then takes files out of the backup that the update left and fetches what the backup
 * lacks. A release that was rolled back lands on the skip list. The log and the server's request
 * list grow across calls, so tests that check them clear them just before the rollback they
 * measure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "support/ExpectThrows.h"
#include "support/FileIdentity.h"
#include "support/ImmutableFile.h"
#include "support/NamedPipe.h"
#include "support/WriteTime.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/format/Format.h"
#include "updates/install/FolderLock.h"

namespace aw::test {
namespace {

using RollbackTest = JournalTest;

// Each rollback uses up one backup: with the third release installed, the first call goes to the
// second release and the next one to the first. The folder after each step must match a plain
// install of that release, apart from the skip list and the install time.
TEST_F(RollbackTest, TwoRollbacksInARowRestoreBothEarlierReleases) {
    UpdateThrough(3);
    EXPECT_EQ(Installer::RollbackTarget(client_), kV2);
    // This has to be read before the rollback, which deletes the backup folder the state lies in.
    const InstalledState second = *Installer::ReadInstalledFile(Backup(kV2) + "/installed.json");
    // The identity tells a file left in place from one rewritten with the same bytes, which a
    // comparison of contents could not.
    const std::uint64_t unchanged = FileIdentity(client_ + "/data/a.txt");

    EXPECT_EQ(installer_->Rollback(client_), kV2);

    EXPECT_EQ(Files(), FilesOf(kV2));
    EXPECT_EQ(FileIdentity(client_ + "/data/a.txt"), unchanged)
        << "a file both releases share stays";
    EXPECT_EQ(Installer::ReadSkipped(client_), std::vector<std::string>{kV3});
    InstalledState state = *Installer::ReadInstalled(client_);
    // The rollback stamps its own install time. Once that field is copied over, the equality below
    // covers the rest of the state, including Previous, which must name the first release again
    // for the second rollback to work.
    EXPECT_NE(state.Installed, second.Installed);
    state.Installed = second.Installed;
    EXPECT_EQ(state, second);
    // The backup that was used and the folder of displaced files both go, so the next target can
    // only come from the restored state's own Previous.
    EXPECT_FALSE(FileSystem::EntryExists(Backup(kV2)));
    EXPECT_FALSE(FileSystem::EntryExists(Installer::StagingRoot(client_) + "/rolled-back-" + kV3));
    EXPECT_EQ(Installer::RollbackTarget(client_), kV1);

    EXPECT_EQ(installer_->Rollback(client_), kV1);

    EXPECT_EQ(Files(), FilesOf(kV1));
    // The list grows in the order of the rollbacks: the third release was left first, then the
    // second.
    EXPECT_EQ(Installer::ReadSkipped(client_), (std::vector<std::string>{kV3, kV2}));
    // The first release was a fresh install, so its state names nothing before it, and the chain
    // of rollbacks ends here with an empty backup folder.
    EXPECT_EQ(Installer::ReadInstalled(client_)->Previous, std::nullopt);
    EXPECT_EQ(Installer::RollbackTarget(client_), std::nullopt);
    EXPECT_EQ(FileSystem::ListEntries(Installer::BackupRoot(client_)), std::vector<std::string>{});
    // The snapshot is taken after the two good rollbacks, so it shows that the refused third one
    // leaves the client folder as it was.
    const auto before = Snapshot(client_);
    ExpectThrows<InvalidOperationError>(
        [&] { installer_->Rollback(client_); },
        client_ + ": no backup of the release before " + std::string(kV1));
    EXPECT_EQ(Snapshot(client_), before);
}

// After the update to the fourth release the backups of the second and third remain, enough for
// two rollbacks. The restored second release still follows the first, but that backup is gone, so
// the third call must refuse. Its message names the installed release, not the missing one.
TEST_F(RollbackTest, ABackupThatWasPrunedRefusesTheRollbackAndChangesNothing) {
    UpdateThrough(4);
    EXPECT_FALSE(FileSystem::EntryExists(Backup(kV1))) << "pruned by the update to the fourth";
    EXPECT_EQ(installer_->Rollback(client_), kV3);
    EXPECT_EQ(installer_->Rollback(client_), kV2);
    const auto before = Snapshot(client_);

    ExpectThrows<InvalidOperationError>(
        [&] { installer_->Rollback(client_); },
        client_ + ": no backup of the release before " + std::string(kV2));

    EXPECT_EQ(Snapshot(client_), before);
    EXPECT_EQ(Installer::RollbackTarget(client_), std::nullopt);
}

// Covers both directions of a changed file list: data/new.txt and bin/latest exist only in the
// second release and must vanish, while files only the first release had must return from the
// backup.
TEST_F(RollbackTest, AFileTheReleaseAddedGoesAndTheDroppedOneComesBack) {
    UpdateThrough(2);
    // Without this check the later absence of data/new.txt would prove nothing, since the update
    // might never have put it there.
    ASSERT_TRUE(FileSystem::FileExists(client_ + "/data/new.txt"));

    EXPECT_EQ(installer_->Rollback(client_), kV1);

    EXPECT_FALSE(FileSystem::EntryExists(client_ + "/data/new.txt"));
    EXPECT_FALSE(FileSystem::EntryExists(client_ + "/bin/latest"));
    EXPECT_EQ(Files(), FilesOf(kV1));
    EXPECT_FALSE(FileSystem::EntryExists(Installer::StagingRoot(client_) + "/rolled-back-" + kV2));
}

// What the player did to the folder before or after the update, and which
// files of the first release its rollback then fetches because the backup
// does not hold them as that release has them.
struct PlayerChange {
    const char* Name;
    // Before the update; returns why this system cannot make the change.
    std::function<std::optional<std::string>(const std::string& client)> Before;
    std::function<void(const std::string& client)> After;
    // Paths as the release lists them. The rollback must request exactly these, in this order, and
    // an empty list means it needs no network at all.
    std::vector<std::string> Fetched;
};

// Stands in for Before when there is nothing to do: no reason returned means the row goes ahead.
std::optional<std::string> Unchanged(const std::string&) {
    return std::nullopt;
}

// A backup holds what the update found on disk, which need not be what the release listed. Each
// row makes the two differ in one way, or not at all, and the rollback must still end with the
// release's own files, fetching only the one that cannot be had locally.
TEST_F(RollbackTest, EveryFileOfTheRestoredReleaseIsThatReleasesOwn) {
    const auto remove = [](const std::string& path) {
        // The path is captured by value because the returned function runs long after the argument
        // of this call is gone.
        return [path](const std::string& client) {
            FileSystem::RemoveFile(client + "/" + path);
            // The type is spelled out so that the lambda returns an optional string, as Before
            // requires; a bare nullopt would give it another return type.
            return std::optional<std::string>();
        };
    };
    const PlayerChange cases[] = {
        {"nothing", Unchanged, {}, {}},
        // Each release changes data/b.txt; the update puts the second's
        // where the player had deleted the first's, and backs nothing up.
        {"a changed file deleted before the update", remove("data/b.txt"), {}, {"data/b.txt"}},
        {"a pipe in place of a changed file",
         [](const std::string& client) {
             // The release's file has to go first, since the pipe takes over its name.
             FileSystem::RemoveFile(client + "/data/b.txt");
             return MakeNamedPipe(client + "/data/b.txt");
         },
         {},
         {"data/b.txt"}},
        {"a changed file edited before the update",
         [](const std::string& client) {
             // The update then finds the player's text in place of the release's. Restoring that
             // text would bring back the edit, so the rollback has to fetch the file.
             FileSystem::WriteAllBytes(client + "/data/b.txt", AsBytes("x 1"));
             return std::optional<std::string>();
         },
         {},
         {"data/b.txt"}},
        {"a dropped file deleted before the update", remove("data/old.txt"), {}, {"data/old.txt"}},
        {"a file both list alike deleted after the update",
         Unchanged,
         [](const std::string& client) { FileSystem::RemoveFile(client + "/data/a.txt"); },
         {"data/a.txt"}},
    };
    Serve(ReleasesUpTo(1));
    // Taken once, before any row changes the folder, and used as the expected result for them all.
    const auto first = FilesOf(kV1);
    for (const PlayerChange& row : cases) {
        SCOPED_TRACE(row.Name);
        // Each row starts from an empty place, so that state, backups and the skip list of the row
        // before cannot carry over. That row also left two releases on the server, hence the
        // return to one.
        FileSystem::RemoveTree(client_);
        Serve(ReleasesUpTo(1));
        tree_->Install(client_, kV1);
        // A reason means this system cannot make the change, for example a pipe it does not
        // support. The row is passed over with a printed note and the others still run.
        if (const auto reason = row.Before(client_)) {
            std::cout << "this row is left out: " << *reason << "\n";
            continue;
        }
        Serve(ReleasesUpTo(2));
        Update();
        if (row.After) {
            row.After(client_);
        }
        // The update logs and downloads too; clearing both leaves only what the rollback itself
        // does.
        log_.clear();
        server_->ClearRequests();

        EXPECT_EQ(installer_->Rollback(client_), kV1);

        EXPECT_EQ(Files(), first);
        std::vector<std::string> fetched;
        for (const FakeRequest& request : server_->Requests()) {
            fetched.push_back(request.Path);
        }
        std::vector<std::string> expected;
        for (const std::string& path : row.Fetched) {
            // Objects are addressed by their hash, so the entry must come from the first release:
            // the second lists another hash for data/b.txt.
            expected.push_back(Format::ObjectPath(tree_->Entry(kV1, path).Sha256));
        }
        // The whole request list is compared, so a needless download or a request for release
        // metadata would fail here as well.
        EXPECT_EQ(fetched, expected);
        // No row lists more than one path, which is why the text can say "1 file". A row with
        // nothing to fetch must log nothing.
        EXPECT_EQ(log_, row.Fetched.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{
                                                  "rollback: fetching 1 file of " +
                                                  std::string(kV1) + " that its backup lacks"});
        // The working folder of the rollback must not outlive it.
        EXPECT_FALSE(FileSystem::EntryExists(Installer::StagingRoot(client_) + "/rollback"));
        EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
        EXPECT_EQ(installer_->RepairAsync(client_, {}, {}), std::vector<std::string>{})
            << "the next run finds every file as the release has it";
        // The server still offers the second release, but the rollback put it on the skip list, so
        // the next check does not bring it straight back.
        EXPECT_TRUE(Check().Skipped);
    }
}

// The player's deletion leaves the backup without data/b.txt, and the server answers 404 for it.
// Fetching comes before any change, so a failure there leaves files, state and journal as they
// were, and the same rollback can be tried again later.
TEST_F(RollbackTest, AFileThatCannotBeFetchedStopsTheRollbackBeforeAnythingChanges) {
    Serve(ReleasesUpTo(1));
    tree_->Install(client_, kV1);
    FileSystem::RemoveFile(client_ + "/data/b.txt");
    Serve(ReleasesUpTo(2));
    Update();
    const std::string object = Format::ObjectPath(tree_->Entry(kV1, "data/b.txt").Sha256);
    server_->AddFault(object, {.Status = 404});
    // Files and the raw text of the state file are both recorded, since a changed state would not
    // show in the file list.
    const auto files = Files();
    const std::string state = Text(Installer::InstalledPath(client_));
    log_.clear();

    ExpectThrows<HttpStatusException>([&] { installer_->Rollback(client_); },
                                      "GET " + object + ": 404 Not Found");

    EXPECT_EQ(log_, (std::vector<std::string>{"rollback: fetching 1 file of " + std::string(kV1) +
                                                  " that its backup lacks",
                                              "rollback: nothing was changed"}));
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(Text(Installer::InstalledPath(client_)), state);
    // With no journal there is nothing for a later run to finish or undo.
    EXPECT_EQ(Installer::ReadJournal(client_), std::nullopt);
    EXPECT_EQ(Installer::RollbackTarget(client_), kV1);

    // The same call now succeeds, which shows that the failed attempt used up neither the backup
    // nor the target.
    server_->ClearFaults();
    EXPECT_EQ(installer_->Rollback(client_), kV1);
    EXPECT_EQ(Files(), FilesOf(kV1));
}

// Deleting the used backup is only cleanup. When it fails, the rollback still counts as done: it
// returns its version and clears the journal, so Recover finds nothing to finish and returns
// false.
TEST_F(RollbackTest, ABackupThatCannotBeDeletedAfterwardsLeavesNoJournalBehind) {
    UpdateThrough(2);
    WriteText(Backup(kV1) + "/held", "held");
    // The file must be written before it is made immutable, as it could not be written afterwards.
    const ImmutableFile held(Backup(kV1) + "/held");
    if (!held.IsSet()) {
        GTEST_SKIP() << "the immutable flag cannot be set here";
    }

    EXPECT_EQ(installer_->Rollback(client_), kV1);

    EXPECT_EQ(Files(), FilesOf(kV1));
    EXPECT_EQ(Installer::ReadJournal(client_), std::nullopt);
    EXPECT_FALSE(installer_->Recover(client_));
    EXPECT_FALSE(FileSystem::EntryExists(Installer::StagingRoot(client_) + "/rolled-back-" + kV2));
}

// Both releases have the same contents and only swap which program is executable. Neither
// direction may overlook a file because its bytes are equal.
TEST_F(RollbackTest, AnUpdateAndItsRollbackSetAndClearTheExecutableMarks) {
    if (!FileSystem::HasExecutableBits()) {
        GTEST_SKIP() << "Windows files have no executable bits: any file may be started";
    }
    Serve(ExecMarksFlipUpTo(1));
    tree_->Install(client_, kV1);
    const auto first = Files();
    Serve(ExecMarksFlipUpTo(2));

    Update();

    // Equal contents mean nothing to download, so the marks below were changed on the files
    // already there.
    EXPECT_TRUE(plan_.ToFetch.empty());
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"bin", "<folder>"},
                                                           {"bin/run", "run"},
                                                           {"bin/tool", "tool +x"},
                                                           {"data", "<folder>"},
                                                           {"data/a.txt", "same"}}));

    EXPECT_EQ(installer_->Rollback(client_), kV1);

    EXPECT_EQ(Files(), first);
    // Guards against an empty proof: bin/run did carry the mark at first and lost it in the
    // update, so the rollback really had to set it again.
    EXPECT_EQ(first.at("bin/run"), "run +x");
}

TEST_F(RollbackTest, ARollbackThatDisplacesNothingNeedsNoAsideFolder) {
    // The second release only drops a file: its rollback puts it back and
    // sets nothing aside.
    ReleaseInput first = Release(1);
    // A copy of the first release, so that the version and the one dropped file are the only
    // differences.
    ReleaseInput second = first;
    second.Version = kV2;
    second.Files.erase("data/old.txt");
    Serve({.Releases = {first}});
    tree_->Install(client_, kV1);
    Serve({.Releases = {first, second}});
    Update();

    EXPECT_EQ(installer_->Rollback(client_), kV1);

    EXPECT_EQ(Text(client_ + "/data/old.txt"), "old");
    EXPECT_FALSE(FileSystem::EntryExists(Installer::StagingRoot(client_) + "/rolled-back-" + kV2));
}

// Each step sets up one more reason to refuse, and the message shows which check comes first.
// There is still no backup in the last two steps, yet the held lock and the git checkout are
// reported instead, so both are checked before the backup is looked for.
TEST_F(RollbackTest, RefusalsChangeNothing) {
    Serve(ReleasesUpTo(1));
    ExpectThrows<InvalidOperationError>([&] { installer_->Rollback(client_); },
                                        client_ + ": nothing is installed");
    tree_->Install(client_, kV1);
    ExpectThrows<InvalidOperationError>(
        [&] { installer_->Rollback(client_); },
        client_ + ": no backup of the release before " + std::string(kV1));
    {
        // The lock counts even against a caller in the same process. It is held only for this
        // block, so the checkout case below meets a free folder.
        const FolderLock held = FolderLock::Take(client_);
        ExpectThrows<FolderHeldException>([&] { installer_->Rollback(client_); },
                                          client_ + ": another launcher is updating this folder");
    }
    FileSystem::CreateDirectories(client_ + "/.git");
    ExpectThrows<UpdateRefusedException>(
        [&] { installer_->Rollback(client_); },
        client_ + " is a git checkout, which the installer never changes");
}

TEST_F(RollbackTest, APreviousThatIsNoReleaseVersionIsNoBackup) {
    UpdateThrough(2);
    // A hand-edited state must not point the rollback's deletion elsewhere.
    const std::string outside = client_ + "/.aw/outside";
    // The planted folder has a genuine installed.json, so "../outside", which leads from
    // .aw/backup to .aw/outside, would pass as a backup if only that file were looked for. The
    // form of the version is what rules it out.
    WriteText(outside + "/installed.json", Text(Backup(kV1) + "/installed.json"));
    InstalledState state = *Installer::ReadInstalled(client_);
    // A path, a version with three parts where releases have four, and an empty string: each must
    // count as no backup at all, with the same message as when none exists.
    for (const std::string previous : {"../outside", "2024.5.17", ""}) {
        state.Previous = previous;
        Installer::WriteAtomic(Installer::InstalledPath(client_), Format::Write(state));

        EXPECT_EQ(Installer::RollbackTarget(client_), std::nullopt);
        ExpectThrows<InvalidOperationError>(
            [&] { installer_->Rollback(client_); },
            client_ + ": no backup of the release before " + std::string(kV2));
    }
    EXPECT_TRUE(FileSystem::FileExists(outside + "/installed.json"));
}

// An update that stopped halfway leaves a journal. Rollback first completes that update and then
// goes back from it, so the result is the first release with the second on the skip list, not a
// mixture of the two.
TEST_F(RollbackTest, AnInterruptedChangeIsFinishedFirst) {
    UpdateThrough(1);
    Serve(ReleasesUpTo(2));
    const UpdatePlan plan = Check();
    Download(plan);
    // A plain file stands where the backup needs its bin folder, so Apply fails after the journal
    // is written. Removing it below lets the interrupted update go through.
    WriteText(Backup(kV1) + "/bin", "in the way");
    EXPECT_THROW(installer_->Apply(client_, plan), Error);
    FileSystem::RemoveFile(Backup(kV1) + "/bin");
    log_.clear();

    EXPECT_EQ(installer_->Rollback(client_), kV1);

    EXPECT_EQ(log_,
              std::vector<std::string>{"finishing the interrupted update to " + std::string(kV2)});
    EXPECT_EQ(Files(), FilesOf(kV1));
    EXPECT_EQ(Installer::ReadSkipped(client_), std::vector<std::string>{kV2});
}

TEST_F(RollbackTest, PruningKeepsTheNewBackupTheNewestOlderOneAndRepair) {
    const auto now = std::chrono::system_clock::now();
    // The folders get ages of 4, 3, 2 and 1 hours in the order listed, which makes "repair" the
    // newest.
    int age = 4;
    for (const std::string name : {"2024.1.1.1", kV1, kV2, "repair"}) {
        FileSystem::CreateDirectories(Backup(name));
        SetLastWriteTime(Backup(name), now - std::chrono::hours(age--));
    }
    // At 10 hours this is now the oldest of the four, so it can survive only because the call
    // names it. Of the rest, 2024.1.1.1 at 4 hours loses to the first release at 3, and "repair"
    // neither takes that place nor is deleted.
    SetLastWriteTime(Backup(kV2), now - std::chrono::hours(10));  // the one just made

    // The path is spelled with an extra "/./" so that a plain comparison of text would not
    // recognise the backup to keep.
    Installer::PruneBackups(client_, client_ + "/./.aw/backup/" + kV2);

    EXPECT_EQ(Snapshot(Installer::BackupRoot(client_)),
              (std::map<std::string, std::string>{
                  {kV1, "<folder>"}, {kV2, "<folder>"}, {"repair", "<folder>"}}));
    // A client folder without backups is no error.
    Installer::PruneBackups(temp_ / "elsewhere", "none");
}

TEST_F(RollbackTest, ABackupThatPruningCouldNotDeleteWholeIsNoRollbackTarget) {
    // The release installed before the one a later rollback restores: its
    // backup is pruned, and a file in it cannot be deleted.
    UpdateThrough(3);
    Serve(ReleasesUpTo(4));
    // Adding a file changes the folder's own write time, and pruning goes by that time. It is put
    // back below so that this backup stays the oldest and is the one chosen for deletion.
    const auto written = FileSystem::LastWriteTime(Backup(kV1));
    WriteText(Backup(kV1) + "/zz-held", "held");
    SetLastWriteTime(Backup(kV1), written);
    const ImmutableFile held(Backup(kV1) + "/zz-held");
    if (!held.IsSet()) {
        GTEST_SKIP() << "the immutable flag cannot be set here";
    }

    const InstallReport report = Update();

    // The update worked; only the pruning is left for later.
    EXPECT_EQ(report.Version, kV4);
    // POSIX refuses to delete the file; Windows, where the file is held
    // open, waits for it in vain.
    const std::string refused =
        Backup(kV1) + NativePath("/zz-held") +
        (BuildSettings::Platform == "win-x64" ? " is in use: another program holds it open"
                                              : ": Operation not permitted");
    // The failed deletion is logged as the last line and not thrown, since the update itself is
    // complete.
    EXPECT_EQ(log_.back(), "could not clean up, left for later: " + refused);
    EXPECT_EQ(Files(), FilesOf(kV4));
    EXPECT_FALSE(installer_->Recover(client_));
    EXPECT_EQ(installer_->Rollback(client_), kV3);
    EXPECT_EQ(installer_->Rollback(client_), kV2);
    // The first release's backup folder still exists because of the held file, yet it must not be
    // offered: what is left of it is no longer a whole backup.
    EXPECT_EQ(Installer::RollbackTarget(client_), std::nullopt);
    ExpectThrows<InvalidOperationError>(
        [&] { installer_->Rollback(client_); },
        client_ + ": no backup of the release before " + std::string(kV2));
    EXPECT_EQ(Files(), FilesOf(kV2));
}

}  // namespace
}  // namespace aw::test
