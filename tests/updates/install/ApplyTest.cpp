/*
 * Runs the installer against a served release tree and compares the client folder, the backup, the
 * state file and the journal with what each update should leave. An update goes through check,
 * download and apply: the plan names the work, the download stages files, and Apply() moves
 * displaced files to a backup and the staged ones into place. Most tests install release 1, serve
 * release 2 and then update, often with damage in between. Snapshots of whole folders show that a
 * refused update changed nothing, while Rollback() and Recover() start from what Apply() left
 * behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "JournalFixture.h"
#include "support/ExpectThrows.h"
#include "support/ImmutableFile.h"
#include "support/SymbolicLinks.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/DateTimeText.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

using ApplyTest = JournalTest;

TEST_F(ApplyTest, AnUpdateInstallsTheReleaseAndBacksUpWhatItDisplaced) {
    UpdateThrough(1);
    // Read before the update, because installed.json is replaced by it and the backup must hold
    // the old text unchanged.
    const std::string old_state = Text(Installer::InstalledPath(client_));
    Serve(ReleasesUpTo(2));

    const InstallReport report = Update();

    // The game and b.txt come as patches.
    EXPECT_EQ(report,
              (InstallReport{kV2, kV1, false, 1, 2, 1, 1, 2, 0, installer_->DownloadedBytes()}));
    EXPECT_EQ(Files(), FilesOf(kV2));
    EXPECT_EQ(Snapshot(Backup(kV1)),
              (std::map<std::string, std::string>{{"bin", "<folder>"},
                                                  {"bin/game", Executable("game 1")},
                                                  {"data", "<folder>"},
                                                  {"data/b.txt", "b 1"},
                                                  {"data/old.txt", "old"},
                                                  {"installed.json", old_state}}));
    const InstalledState state = *Installer::ReadInstalled(client_);
    EXPECT_EQ(state.Version, kV2);
    EXPECT_EQ(state.Serial, 2);
    EXPECT_EQ(state.Platform, "linux-x64");
    EXPECT_EQ(state.Previous, kV1);
    EXPECT_EQ(*state.Files, plan_.Files);
    EXPECT_TRUE(DateTimeText::Format(state.Installed).ends_with("+00:00"));
    // A journal left behind would make the next Recover() take the update for an interrupted one.
    EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(client_)));
    EXPECT_FALSE(FileSystem::EntryExists(Installer::StagingRoot(client_) + "/" + kV2));
}

TEST_F(ApplyTest, EachReportCountsItsOwnRunAlone) {
    // One installer for every run, as a window keeps one for its life: an
    // update, the next update of the same folder, then a fresh install into
    // a folder chosen afterwards.
    UpdateThrough(1);
    const auto publish = [this](int last) {
        ReleaseBuilder builder = ReleasesUpTo(last);
        builder.Packs = {.Count = 2};
        // Builds into the current tree's folder instead of calling Serve(), so the same installer
        // carries over from run to run. The folder is read before emplace() destroys the old tree.
        tree_.emplace(builder.Build(tree_->Folder()));
    };
    // Checks, downloads and applies `folder`; gives the report and the bytes
    // of the release files the server sent meanwhile.
    const auto run = [this](const std::string& folder) {
        // Forgets the requests of earlier runs, so that the sum below covers this run alone.
        server_->ClearRequests();
        const UpdatePlan plan = installer_->CheckAsync(folder, {});
        installer_->DownloadAsync(folder, plan, {}, {});
        const InstallReport report = installer_->Apply(folder, plan);
        std::int64_t served = 0;
        for (const FakeRequest& request : server_->Requests()) {
            // Downloaded leaves the channel file out, so the expected sum must do so too.
            if (!request.Path.starts_with("channels/")) {
                served += FileSystem::FileLength(tree_->PathOf(request.Path)).value();
            }
        }
        return std::pair(report, served);
    };
    publish(2);
    // The order matters: each publish must come before its run, and client_ moves from release 1
    // to 2 and then to 3.
    const auto [first, first_served] = run(client_);
    publish(3);
    const auto [second, second_served] = run(client_);
    const auto [fresh, fresh_served] = run(temp_ / "other");

    // Each update patches the game and b.txt; the fresh install takes all
    // five files of release 3 from its packs.
    EXPECT_EQ(first.Version, kV2);
    EXPECT_EQ(first.Patched, 2);
    EXPECT_EQ(first.FromPacks, 0);
    EXPECT_EQ(first.Downloaded, first_served);
    EXPECT_EQ(second.Version, kV3);
    // Counters that carried over would show 4 here, and 4 again for the fresh install, which
    // patches nothing.
    EXPECT_EQ(second.Patched, 2);
    EXPECT_EQ(second.FromPacks, 0);
    EXPECT_EQ(second.Downloaded, second_served);
    EXPECT_EQ(fresh.From, std::nullopt);
    EXPECT_EQ(fresh.Patched, 0);
    EXPECT_EQ(fresh.FromPacks, 5);
    EXPECT_EQ(fresh.Downloaded, fresh_served);
}

TEST_F(ApplyTest, AFileNotStagedAsTheReleaseHasItStopsTheUpdateBeforeAnyChange) {
    struct Case {
        std::map<std::string, std::string> Damage;  // path -> staged content; "" deletes
        std::string Path;                           // the one the message names
    };
    // A staged file is missing, has the wrong length or has other content. The last case damages
    // three files at once, and the message names bin/game, the first of them by path.
    const Case cases[] = {
        {{{"data/new.txt", ""}}, "data/new.txt"},
        {{{"data/new.txt", "new, longer"}}, "data/new.txt"},
        {{{"data/b.txt", "b 9"}}, "data/b.txt"},
        {{{"data/new.txt", ""}, {"data/b.txt", "b 9"}, {"bin/game", "game 9"}}, "bin/game"},
    };
    UpdateThrough(1);
    Serve(ReleasesUpTo(2));
    const UpdatePlan plan = Check();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // Stages again what the previous case damaged. One plan serves all cases because no
        // refused Apply() changes the client.
        Download(plan);
        for (const auto& [path, content] : c.Damage) {
            FileSystem::RemoveFile(Staged(kV2, path));
            if (!content.empty()) {
                WriteText(Staged(kV2, path), content);
            }
        }
        // Taken after the damage, so that any difference below is the work of Apply() alone.
        const auto before = Snapshot(client_);

        ExpectThrows<InvalidOperationError>(
            [&] { installer_->Apply(client_, plan); },
            c.Path + " is not downloaded; download before applying");

        EXPECT_EQ(Snapshot(client_), before) << "no backup, no journal, no file moved";
    }
}

TEST_F(ApplyTest, AFreshInstallSetsAsideTheFilesAlreadyThere) {
    Serve(ReleasesUpTo(1));
    // This path belongs to the release and the next one does not, so only this file has to make
    // way.
    WriteText(client_ + "/data/a.txt", "the player's");
    WriteText(client_ + "/data/extra.txt", "not the release's");

    const InstallReport report = Update();

    // Of the release's five files, four are added and one replaces the player's. The extra file is
    // in no count, since a fresh install leaves files it does not need where they are.
    EXPECT_EQ(report, (InstallReport{kV1, std::nullopt, false, 4, 1, 0, 0, 0, 0,
                                     installer_->DownloadedBytes()}));
    auto expected = FilesOf(kV1);
    expected["data/extra.txt"] = "not the release's";
    EXPECT_EQ(Files(), expected);
    // With no earlier version to name the backup after, it gets a fixed name.
    EXPECT_EQ(
        Snapshot(Backup("before-install")),
        (std::map<std::string, std::string>{{"data", "<folder>"}, {"data/a.txt", "the player's"}}));
    EXPECT_EQ(Installer::ReadInstalled(client_)->Previous, std::nullopt);
    // An absent previous version is left out of the JSON, not written as null.
    EXPECT_EQ(Text(Installer::InstalledPath(client_)).find("\"previous\""), std::string::npos);
}

TEST_F(ApplyTest, ARemovedFileThePlayerDeletedAlreadyIsNeitherBackedUpNorCounted) {
    UpdateThrough(1);
    // Release 2 drops this file, so the update plans to remove something that is already gone.
    FileSystem::RemoveFile(client_ + "/data/old.txt");
    Serve(ReleasesUpTo(2));

    // Counts the files really taken away: 0 here, where the same update reports 1 if the file is
    // still there.
    EXPECT_EQ(Update().Removed, 0);

    EXPECT_FALSE(FileSystem::EntryExists(Backup(kV1) + "/data/old.txt"));
    EXPECT_EQ(Files(), FilesOf(kV2));
}

TEST_F(ApplyTest, FilesAndFoldersMayTradePlacesBetweenReleases) {
    Serve(FilesBecomeFoldersUpTo(1));
    tree_->Install(client_, kV1);
    Serve(FilesBecomeFoldersUpTo(2));

    const InstallReport report = Update();

    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"docs", "<folder>"},
                                                           {"docs/readme", "a folder now"},
                                                           {"keep", "same"},
                                                           {"lib", "a file now"}}));
    // The new files docs/readme and lib split into one added and one replaced; the two removed are
    // the old docs and lib/x.so.
    EXPECT_EQ(report.Added, 1);
    EXPECT_EQ(report.Replaced, 1);
    EXPECT_EQ(report.Removed, 2);
    auto backup = Snapshot(Backup(kV1));
    // Its text is checked in the first test; only the displaced entries matter here.
    backup.erase("installed.json");
    EXPECT_EQ(backup, (std::map<std::string, std::string>{
                          {"docs", "a file"}, {"lib", "<folder>"}, {"lib/x.so", "x"}}));

    // Both swaps must be undone in order: the folder docs has to go before the file docs can
    // return, and the file lib before lib/x.so.
    EXPECT_EQ(installer_->Rollback(client_), kV1);
    EXPECT_EQ(Files(),
              (std::map<std::string, std::string>{
                  {"docs", "a file"}, {"keep", "same"}, {"lib", "<folder>"}, {"lib/x.so", "x"}}));
}

TEST_F(ApplyTest, ThePlayersEntriesOfAFolderThatBecomesAFileAreTakenByTheirOwnNames) {
    if (BuildSettings::Platform == "win-x64") {
        GTEST_SKIP() << "a player's folder whose name the system's path rules would trim is "
                        "not yet handled on Windows: the update stops naming it not found";
    }
    Serve(FilesBecomeFoldersUpTo(1));
    tree_->Install(client_, kV1);
    // Windows' path rules would trim this name to another one ("x"); it can
    // still be made, and a program of the player's may have made it.
    const std::string odd = FileSystem::ListedPath(client_ + "/lib", "x ");
    FileSystem::CreateDirectories(odd);
    WriteText(FileSystem::Join(odd, "mine.txt"), "the player's");
    Serve(FilesBecomeFoldersUpTo(2));
    const auto files = Files();

    // A file of the player's in it is named as it is, and stays.
    ExpectThrows<UpdateRefusedException>(
        [&] { Update(); },
        client_ + ": release " + std::string(kV2) +
            " needs the place of files of your own: " + NativePath("lib/x /mine.txt") +
            "; move them out of the client folder, then update again");
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(Text(FileSystem::Join(odd, "mine.txt")), "the player's");

    // An empty folder goes aside by its own name.
    FileSystem::RemoveFile(FileSystem::Join(odd, "mine.txt"));
    // Apply() alone is enough, because plan_ and the staged files are still there from the refused
    // Update().
    installer_->Apply(client_, plan_);

    EXPECT_EQ(Text(client_ + "/lib"), "a file now");
    const std::string lib = Backup(kV1) + "/lib";
    std::vector<std::string> names = FileSystem::ListEntries(lib);
    // A folder listing has no promised order. Sorted, "x " comes before "x.so" because a space is
    // below a dot.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"x ", "x.so"}));
    EXPECT_EQ(FileSystem::ListEntries(FileSystem::ListedPath(lib, "x ")),
              std::vector<std::string>{});
}

TEST_F(ApplyTest, LinksAndFoldersMayTradePlacesAndNothingGoesThroughALink) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    Serve(LinksBecomeFoldersUpTo(1));
    tree_->Install(client_, kV1);
    Serve(LinksBecomeFoldersUpTo(2));

    Update();

    // Had bin/game been written through the old link, "own" would have landed in bin64/game, which
    // must still read "64". In the same way lib/x.so must be gone before lib becomes a link, or
    // its removal would reach into lib64.
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"bin", "<folder>"},
                                                           {"bin/game", "own"},
                                                           {"bin64", "<folder>"},
                                                           {"bin64/game", "64"},
                                                           {"lib", "-> lib64"},
                                                           {"lib64", "<folder>"},
                                                           {"lib64/x.so", "x 64"}}));
    auto backup = Snapshot(Backup(kV1));
    backup.erase("installed.json");
    // The link is set aside as a link, not as a copy of the folder it points to.
    EXPECT_EQ(backup, (std::map<std::string, std::string>{
                          {"bin", "-> bin64"}, {"lib", "<folder>"}, {"lib/x.so", "x"}}));

    // The emptied folder stays, as folders do.
    EXPECT_EQ(installer_->Rollback(client_), kV1);
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"bin", "-> bin64"},
                                                           {"bin64", "<folder>"},
                                                           {"bin64/game", "64"},
                                                           {"lib", "<folder>"},
                                                           {"lib/x.so", "x"},
                                                           {"lib64", "<folder>"}}));
}

TEST_F(ApplyTest, AFileThatOnlyBecomesExecutableGetsItsBitWithoutADownload) {
    if (!FileSystem::HasExecutableBits()) {
        GTEST_SKIP() << "Windows files have no executable bits: any file may be started";
    }
    ReleaseBuilder releases;
    // Both releases hold the same content for bin/tool and differ only in Exec.
    releases.Releases.push_back(ReleaseInput{.Version = kV1, .Files = {{"bin/tool", "same"}}});
    Serve(releases);
    tree_->Install(client_, kV1);
    // Clears the bit by hand, so that the bit found at the end can only come from the update.
    FileSystem::SetExecutable(client_ + "/bin/tool", false);
    releases.Releases.push_back(
        ReleaseInput{.Version = kV2, .Files = {{"bin/tool", "same"}}, .Exec = {"bin/tool"}});
    Serve(releases);

    Update();

    // Equal content means nothing to fetch, so the update must set the bit on the file already in
    // place.
    EXPECT_TRUE(plan_.ToFetch.empty());
    EXPECT_EQ(Snapshot(client_)["bin/tool"], "same +x");
}

TEST_F(ApplyTest, AStagingFolderThatRefusesDeletionLeavesASuccessfulUpdateSuccessful) {
    UpdateThrough(1);
    Serve(ReleasesUpTo(2));
    const UpdatePlan plan = Check();
    Download(plan);
    // The release has no such file, so it does not disturb the check of the staged files and
    // matters only when the staging folder is deleted.
    WriteText(Staged(kV2, "zz-held"), "held");
    // Must live to the end of the test: the destructor would release the file, and the last checks
    // need it still held.
    const ImmutableFile held(Staged(kV2, "zz-held"));
    if (!held.IsSet()) {
        GTEST_SKIP() << "the immutable flag cannot be set here";
    }
    // Drops the messages of the check and the download, leaving only those of Apply() to compare.
    log_.clear();

    EXPECT_EQ(installer_->Apply(client_, plan).Version, kV2);

    // POSIX refuses to delete the file; Windows, where the file is held
    // open, waits for it in vain.
    const std::string refused =
        Installer::StagingRoot(client_) + NativePath("/" + std::string(kV2) + "/files/zz-held") +
        (BuildSettings::Platform == "win-x64" ? " is in use: another program holds it open"
                                              : ": Operation not permitted");
    EXPECT_EQ(log_, std::vector<std::string>{"could not clean up, left for later: " + refused});
    EXPECT_EQ(Files(), FilesOf(kV2));
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV2);
    // False shows that the journal is gone: the update counts as complete although its staging
    // folder remains.
    EXPECT_FALSE(installer_->Recover(client_));
    EXPECT_TRUE(FileSystem::FileExists(Staged(kV2, "zz-held"))) << "left for the next download";
}

TEST_F(ApplyTest, AJournalThatFailsStaysUntilRecoverFinishesIt) {
    Serve(ReleasesUpTo(1));
    WriteText(client_ + "/data/a.txt", "the player's");
    // A file where the backup needs a folder makes the journal's first
    // set-aside fail.
    WriteText(Backup("before-install") + "/data", "in the way");
    const UpdatePlan plan = Check();
    Download(plan);

    // The plan and the staged files are sound, so the failure comes after the journal is written,
    // which is the state Recover() is meant for.
    EXPECT_THROW(installer_->Apply(client_, plan), Error);

    const std::string journal = Text(Installer::JournalPath(client_));
    EXPECT_EQ(journal.find("\"from\""), std::string::npos) << "a fresh install comes from none";
    EXPECT_EQ(journal.find("\"skip\""), std::string::npos);
    EXPECT_EQ(Installer::ReadJournal(client_)->Kind, "update");
    // No state is recorded until the journal's steps are done, so the client does not yet count as
    // installed.
    EXPECT_EQ(Installer::ReadInstalled(client_), std::nullopt);
    // Takes the obstacle away; otherwise Recover() would fail at the same step.
    FileSystem::RemoveFile(Backup("before-install") + "/data");
    log_.clear();

    // Recover() gets only the folder, so the journal must tell it all that is left to do, without
    // a plan.
    EXPECT_TRUE(installer_->Recover(client_));

    EXPECT_EQ(log_,
              std::vector<std::string>{"finishing the interrupted update to " + std::string(kV1)});
    EXPECT_EQ(Files(), FilesOf(kV1));
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
    EXPECT_FALSE(installer_->Recover(client_));
    EXPECT_EQ(log_.size(), 1u) << "nothing to recover logs nothing";
}

// Starts each test with release 1 for win-x64 installed and release 2 served. The link bin/current
// is in place from release 1, while bin/latest, which release 2 needs too, is left to the tests.
class WindowsLinksTest : public JournalTest {
protected:
    void SetUp() override {
        // Set before Serve(), so that everything set up from here on is for Windows.
        platform_ = "win-x64";
        ReleaseBuilder builder = ReleasesUpTo(1);
        builder.Platforms = {"win-x64"};
        Serve(builder);
        tree_->Install(client_, kV1);
        builder = ReleasesUpTo(2);
        builder.Platforms = {"win-x64"};
        Serve(builder);
    }
};

TEST_F(WindowsLinksTest, AReleaseInstallsOnlyWhenEveryLinkIsInPlace) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    // Links are not installed on Windows, so the update succeeds only if somebody has made this
    // one beforehand.
    FileSystem::CreateSymlink("game", client_ + "/bin/latest");

    EXPECT_EQ(Update().Version, kV2);

    auto expected = FilesOf(kV2);
    expected["bin/game"] = "game 2";  // no executable bits on Windows
    EXPECT_EQ(Files(), expected);
}

TEST_F(WindowsLinksTest, ALinkNotInPlaceRefusesTheUpdateBeforeAnyChange) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    // In turn: bin/latest is missing, points to "game " with a trailing space, is a plain file
    // holding the target's name, or is right while bin/current is missing. A link counts as in
    // place only with its exact target.
    const std::function<void()> damages[] = {
        [] {},
        [&] { FileSystem::CreateSymlink("game ", client_ + "/bin/latest"); },
        [&] { WriteText(client_ + "/bin/latest", "game"); },
        [&] {
            FileSystem::CreateSymlink("game", client_ + "/bin/latest");
            FileSystem::RemoveFile(client_ + "/bin/current");
        },
    };
    // Once is enough for all four cases, since a refused Apply() leaves the staged files usable.
    const UpdatePlan plan = Check();
    Download(plan);
    for (std::size_t i = 0; i < std::size(damages); ++i) {
        SCOPED_TRACE(i);
        // Resets both links before each case: bin/latest absent and bin/current right. The damage
        // then starts from a known state, whatever the last case left.
        FileSystem::RemoveFile(client_ + "/bin/latest");
        FileSystem::RemoveFile(client_ + "/bin/current");
        FileSystem::CreateSymlink("game", client_ + "/bin/current");
        damages[i]();
        const auto before = Snapshot(client_);

        // Only the case with index 3 has a correct bin/latest, so only there does the message name
        // bin/current.
        ExpectThrows<UpdateRefusedException>([&] { installer_->Apply(client_, plan); },
                                             std::string(i == 3 ? "bin/current" : "bin/latest") +
                                                 ": symbolic links are not installed on Windows");

        EXPECT_EQ(Snapshot(client_), before);
    }
}

}  // namespace
}  // namespace aw::test
