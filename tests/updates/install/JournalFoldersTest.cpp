/*
 * Checks which folders and paths a cut-off change's journal may name before the installer acts on
 * it. The fixture builds a half-updated client folder and a matching journal in memory, a case may
 * alter either, and the journal is then written to disk for Recover to finish or refuse. Order
 * matters: the folder is prepared first, altered next, and the journal is written last, so that a
 * snapshot taken just before the call shows whether anything moved. The closing tests call
 * JournalFolders::Require directly, because its last argument lets them choose whether case is
 * folded, whatever system they run on.
 */
#include "updates/install/JournalFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "JournalFixture.h"
#include "support/ExpectThrows.h"
#include "support/FolderLinks.h"
#include "support/SymbolicLinks.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/trust/Sha256.h"

namespace aw::test {
namespace {

// An update from kV1 to kV2 cut off before its one step, in any client
// folder of the temporary folder, next to a folder of foreign files.
class JournalFoldersTest : public JournalTest {
protected:
    // The installer needs a source to be built, but no release is served here: the install step
    // takes its file from the staging folder.
    void SetUp() override {
        installer_ =
            MakeInstaller(std::make_shared<HttpSource>(*Url::Parse("http://127.0.0.1:1/")));
        // Files for a wrongly accepted journal to touch: "files/a.txt" has the name of the install
        // step's file, and "x" is what "../outside/x" reaches from a client folder directly in the
        // temporary folder.
        WriteText(outside_ + "/files/a.txt", "foreign");
        WriteText(outside_ + "/x", "foreign");
    }

    static std::string Staging(const std::string& folder) {
        return Installer::StagingRoot(folder) + "/" + kV2 + "/files";
    }

    // An update's backup is named for the release it comes from, kV1, while its staging folder is
    // named for the one it goes to, kV2.
    static std::string BackupOf(const std::string& folder) {
        return Installer::BackupRoot(folder) + "/" + kV1;
    }

    // The client's files, the staged release, the lock file that every
    // entry point takes, and the journal the update wrote.
    Journal Prepare(const std::string& folder) const {
        // The file exists both installed and staged, so the single install step has to set one
        // aside and put the other in its place.
        WriteText(folder + "/a.txt", "installed");
        WriteText(Staging(folder) + "/a.txt", "new");
        // Made up front because one case moves this folder out and leaves a link in its place.
        FileSystem::CreateDirectories(BackupOf(folder));
        // Leaves the lock file behind now. Otherwise a later Rollback or RepairAsync could add it
        // between two snapshots, and the comparison would fail although the journal was refused.
        FolderLock::Take(folder).Dispose();
        FileMap files;
        // Size and hash describe the staged text "new" (3 bytes), so the state agrees with what
        // the install step puts in place.
        files.emplace("a.txt", FileEntry{3, Sha256Hex(AsBytes("new")), 1, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt});
        return Journal{1,
                       "update",
                       kV1,
                       kV2,
                       Staging(folder),
                       BackupOf(folder),
                       std::vector<JournalStep>{{"install", "a.txt", std::nullopt}},
                       InstalledState{1, kV2, 2, "linux-x64", {}, files, kV1},
                       std::nullopt};
    }

    // Writes the bytes straight to the journal's place without running the journal, so it can hold
    // folders and steps that Recover refuses. The state folder must exist already, which Prepare
    // sees to.
    static void Plant(const std::string& folder, const Journal& journal) {
        FileSystem::WriteAllBytes(Installer::JournalPath(folder), Format::Write(journal));
    }

    // Moves the folder at `path` out of the client folder and leaves a link
    // to it in its place (a junction on Windows, as any user makes one).
    // Where the system makes no such link, the case that needs one is passed
    // over for the reason in no_link_.
    void LinkOut(const std::string& path, const std::string& name) {
        // The move comes first because the link takes the folder's old name. If no link can be
        // made the folder stays moved away, which harms no other case, as each has a client folder
        // of its own.
        const std::string moved = outside_ + "/" + name;
        FileSystem::Move(path, moved, false);
        no_link_ = FolderLinks::Make(moved, path);
        if (!no_link_) {
            // Kept in the native spelling, since the refusal that comes from taking the lock
            // starts with the path written that way.
            linked_ = NativePath(path);
        }
    }

    // Base class members are built before these, so temp_ is ready to be used here.
    const std::string outside_ = temp_ / "outside";
    // Why LinkOut made no link, or empty when it made one. The loop over the cases must clear it,
    // or the next case would be passed over too.
    std::optional<std::string> no_link_;
    // The place of the link LinkOut left in ".aw", which every entry point
    // that takes the folder lock refuses before it reads the journal.
    std::optional<std::string> linked_;
};

// The baseline for the refusals further down: the journal Prepare gives is accepted as it stands,
// so a refusal there comes from the one thing a case changed.
TEST_F(JournalFoldersTest, TheEnginesOwnJournalIsFinished) {
    Plant(client_, Prepare(client_));

    EXPECT_TRUE(installer_->Recover(client_));

    EXPECT_EQ(Text(client_ + "/a.txt"), "new");
    EXPECT_EQ(Text(BackupOf(client_) + "/a.txt"), "installed");
    EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(client_)));
}

// The install folder, or the client folder in it, may be a link as a whole:
// only links below the client folder are on the way to its own folders.
TEST_F(JournalFoldersTest, TheEnginesOwnJournalIsFinishedInALinkedInstallOrClientFolder) {
    for (const bool client_linked : {false, true}) {
        SCOPED_TRACE(client_linked ? "the client folder linked" : "the install folder linked");
        const std::string name = client_linked ? "client linked" : "install linked";
        // The link has to be in place before Prepare runs, because Prepare would otherwise create
        // a real folder under that name.
        if (const auto reason = MoveWhole(name, client_linked)) {
            GTEST_SKIP() << *reason;
        }
        const std::string folder = temp_ / (name + "/client");
        Plant(folder, Prepare(folder));

        EXPECT_TRUE(installer_->Recover(folder));

        EXPECT_EQ(Text(folder + "/a.txt"), "new");
        EXPECT_EQ(Text(BackupOf(folder) + "/a.txt"), "installed");
        EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(folder)));
    }
}

// How a player takes a client folder elsewhere while its change is cut off;
// gives the folder's new place.
struct MovedCase {
    const char* what;
    // Takes the client folder, not the install folder around it, and returns the client folder at
    // its new place.
    std::function<std::string(const std::string& folder)> move;
};

// The journal keeps the absolute paths of the place where it was written. After "install-1"
// becomes "renamed", its source still reads "install-1/client/.aw/staging/...", and Recover has to
// work in "renamed/client" instead.
TEST_F(JournalFoldersTest, AJournalIsFinishedWhereItsFolderWasMovedOrCopied) {
    const auto move_to = [&](const std::string& name) {
        // The name is captured by value: the parameter is a reference that may be gone by the time
        // the returned function runs.
        return [this, name](const std::string& folder) {
            const std::string to = temp_ / name;
            // Only the parent is created, as for "disk/games" above "Ashfen Warden"; the last name
            // is left for the folder that moves there.
            FileSystem::CreateDirectories(FileSystem::Parent(to));
            FileSystem::Move(FileSystem::Parent(folder), to, false);
            return FileSystem::Join(to, "client");
        };
    };
    const MovedCase cases[] = {
        {"the install folder renamed", move_to("renamed")},
        {"the install folder moved deeper", move_to("disk/games/Ashfen Warden")},
        {"the install folder copied, the original kept",
         [this](const std::string& folder) {
             const std::string copy = temp_ / "copy/client";
             FileSystem::CreateDirectories(FileSystem::Parent(copy));
             // The hardest of the three cases: the original stays, so the paths in the copied
             // journal still lead to real folders. Following them would finish the update in the
             // original instead of the copy.
             std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
             return copy;
         }},
    };
    int number = 0;
    for (const MovedCase& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string former = temp_ / ("install-" + std::to_string(++number));
        const std::string folder = former + "/client";
        Plant(folder, Prepare(folder));
        const std::string moved = test.move(folder);
        // What stays at the former place: nothing, or the original.
        const auto at_former = [&] {
            // A renamed install folder is no longer there, so an empty map stands for it and the
            // same comparison serves all three cases.
            return FileSystem::EntryExists(former) ? Snapshot(former)
                                                   : decltype(Snapshot(former)){};
        };
        // Taken after the move and before Recover, so that a difference can come only from
        // Recover.
        const auto left_behind = at_former();
        const auto outside = Snapshot(outside_);

        EXPECT_TRUE(installer_->Recover(moved));

        EXPECT_EQ(Text(moved + "/a.txt"), "new");
        EXPECT_EQ(Text(BackupOf(moved) + "/a.txt"), "installed");
        EXPECT_FALSE(FileSystem::EntryExists(Staging(moved)));
        EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(moved)));
        // For the copy, this shows that the original still has its old "a.txt", its staged file
        // and its own journal.
        EXPECT_EQ(at_former(), left_behind);
        EXPECT_EQ(Snapshot(outside_), outside);
        // The first call removed the journal, so there is nothing left to finish and the answer is
        // false.
        EXPECT_FALSE(installer_->Recover(moved));
    }
}

// What a planted journal changes; gives the reason the refusal names after
// the journal's path.
struct PlantedCase {
    const char* what;
    // Runs before the journal is written. It may change the journal, the folders on disk or both.
    std::function<std::string(const std::string& folder, Journal& journal)> plant;
};

// The path is quoted as the journal spells it, not in the engine's spelling, so callers pass the
// very value they planted.
std::string NotOwn(const std::string& named) {
    return "the folder " + named +
           " is not one of this client folder's own, so nothing was changed: move this journal "
           "out of the folder, then repair the client's files";
}

// Here the path is the engine's own joined spelling, which is why callers pass OwnStaging or
// OwnBackup and not the journal's field.
std::string ThroughLink(const std::string& own) {
    return "the folder " + own +
           " is reached through a link, which the installer never changes files through, so "
           "nothing was changed: replace the link with the folder it leads to";
}

// The folders of an update from kV1 to kV2 in `folder`, as the engine joins
// them.
std::string OwnStaging(const std::string& folder) {
    return FileSystem::Join(FileSystem::Join(Installer::StagingRoot(folder), kV2), "files");
}

std::string OwnBackup(const std::string& folder) {
    return FileSystem::Join(Installer::BackupRoot(folder), kV1);
}

// Each case makes a sound journal wrong in one respect and gets a new client folder, so no case
// sees what another left behind. The whole message is compared, which shows that the refusal has
// the expected reason and not just some reason.
TEST_F(JournalFoldersTest, APlantedJournalIsRefusedAndNothingMoves) {
    const std::string other = temp_ / "other";
    // Gives the other client folder a real staging and backup folder, so that those cases are
    // refused for whose folders they are and not because nothing is there.
    Prepare(other);
    // In many cases the assignment sits inside the call to NotOwn: it changes the journal and
    // passes on the new value, so the journal and the expected message cannot differ.
    const PlantedCase cases[] = {
        {"backup outside the folder",
         [&](const std::string&, Journal& journal) { return NotOwn(journal.Backup = outside_); }},
        {"source outside the folder",
         [&](const std::string&, Journal& journal) {
             return NotOwn(journal.Source = outside_ + "/files");
         }},
        {"source that leaves the folder through '..'",
         [&](const std::string& folder, Journal& journal) {
             // The five ".." climb from "files" over the version, "staging", ".aw" and the client
             // folder to the temporary folder, where "outside/files" is real. The path begins
             // inside the client folder, so comparing beginnings would not be enough.
             return NotOwn(journal.Source = Staging(folder) + "/../../../../../outside/files");
         }},
        {"another client folder's staging",
         [&](const std::string&, Journal& journal) {
             return NotOwn(journal.Source = Staging(other));
         }},
        {"another client folder's backup",
         [&](const std::string&, Journal& journal) {
             return NotOwn(journal.Backup = BackupOf(other));
         }},
        {"the client folder itself as the backup",
         [&](const std::string& folder, Journal& journal) {
             return NotOwn(journal.Backup = folder);
         }},
        {"the backup of a release the update does not come from",
         [&](const std::string& folder, Journal& journal) {
             // The right root but the wrong release: the journal goes from kV1 to kV2, so its
             // backup can only be the one named kV1.
             return NotOwn(journal.Backup = Installer::BackupRoot(folder) + "/" + kV3);
         }},
        {"a fresh install's backup for an update",
         [&](const std::string& folder, Journal& journal) {
             return NotOwn(journal.Backup = Installer::BackupRoot(folder) + "/before-install");
         }},
        {"a version that is no single name",
         [&](const std::string& folder, Journal& journal) {
             // To and Source are changed together so that they still agree. The joined path leads
             // to ".aw/" and kV2, beside the staging root, so matching the two against each other
             // would not reveal it.
             journal.To = "../" + std::string(kV2);
             return NotOwn(journal.Source =
                               Installer::StagingRoot(folder) + "/../" + kV2 + "/files");
         }},
        {"an update's folders in a rollback",
         [&](const std::string&, Journal& journal) {
             // The folders stay those of an update and only the kind changes, which shows that the
             // kind decides which folders are accepted.
             journal.Kind = "rollback";
             return NotOwn(journal.Source);
         }},
        {"the staging folder's case changed where case counts",
         [&](const std::string& folder, Journal& journal) {
             return NotOwn(journal.Source = folder + "/.AW/staging/" + kV2 + "/files");
         }},
        {"the staging root a link out of the folder",
         [&](const std::string& folder, Journal&) {
             // The journal itself is left correct in the link cases; only the way to its folders
             // is changed.
             LinkOut(Installer::StagingRoot(folder), "staging");
             return ThroughLink(OwnStaging(folder));
         }},
        {"the state folder a link out of the folder",
         [&](const std::string& folder, Journal&) {
             // Source and backup both lie behind this link, and the message names the staging
             // folder, so the source is the one reported.
             LinkOut(folder + "/.aw", "state");
             return ThroughLink(OwnStaging(folder));
         }},
        {"the backup folder itself a link",
         [&](const std::string& folder, Journal&) {
             // The staging folder is still a real one here, so the refusal has to name the backup.
             LinkOut(BackupOf(folder), "backup");
             return ThroughLink(OwnBackup(folder));
         }},
        {"a kind of change the engine never makes",
         [&](const std::string&, Journal& journal) {
             journal.Kind = "copy";
             return std::string("\"copy\" is not a kind of change this launcher makes");
         }},
        {"'..' in a step",
         [&](const std::string&, Journal& journal) {
             // Added after the sound "a.txt" step. The unchanged snapshot then proves that the
             // steps are checked before the first one runs, not one by one as they come up.
             journal.Steps->push_back({"install", "../outside/x", std::nullopt});
             return std::string("refused path \"../outside/x\": a '..' segment");
         }},
        // A POSIX spelling: a Windows one ("C:\\...") is refused for its ':'
        // before its root.
        {"an absolute step path",
         [&](const std::string&, Journal& journal) {
             journal.Steps->push_back({"backup", "/srv/outside/x", std::nullopt});
             return std::string("refused path \"/srv/outside/x\": an absolute path");
         }},
        {"a step on the state folder",
         [&](const std::string&, Journal& journal) {
             journal.Steps->push_back({"install", ".aw/installed.json", std::nullopt});
             return std::string(
                 "refused path \".aw/installed.json\": the launcher's state folder '.aw'");
         }},
        {"a link step out of the client folder",
         [&](const std::string&, Journal& journal) {
             // The target is read from the link's folder "d": the first ".." reaches the client
             // folder and the second leaves it.
             journal.Steps->push_back({"link", "d/l", "../../outside/x"});
             return std::string("refused link \"d/l\": a link target outside the release");
         }},
        {"a link step to an absolute target",
         [&](const std::string&, Journal& journal) {
             journal.Steps->push_back({"link", "l", outside_ + "/x"});
             return std::string("refused link \"l\": an absolute or non-portable link target");
         }},
        {"a file of the state outside the folder",
         [&](const std::string&, Journal& journal) {
             // The entry is a copy of a sound one, so the path alone is at fault. No step names
             // it, which shows that the state's files are checked as well.
             journal.State->Files->emplace("../x", journal.State->Files->at("a.txt"));
             return std::string("refused path \"../x\": a '..' segment");
         }},
    };
    int number = 0;
    std::string passed_over;
    for (const PlantedCase& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string folder = temp_ / ("client-" + std::to_string(++number));
        Journal journal = Prepare(folder);
        // Building the message is what applies the case, so it must come before the journal is
        // written and before the snapshot.
        const std::string message =
            Installer::JournalPath(folder) + ": " + test.plant(folder, journal);
        // Takes the reason and clears it in one go, so that the next case starts without one.
        if (const auto reason = std::exchange(no_link_, std::nullopt)) {
            passed_over += "\n" + std::string(test.what) + ": " + *reason;
            continue;
        }
        Plant(folder, journal);
        // Covers the whole temporary folder, so a change to "outside" or to the other client
        // folder would show as well.
        const auto before = Snapshot(temp_.Path());

        // Opening the folder, a rollback and a repair all finish a journal
        // first; the last two take the folder lock before.
        ExpectThrows<InvalidDataError>([&] { installer_->Recover(folder); }, message);
        // Expects the message about the link when LinkOut made one, since taking the lock fails
        // before the journal is read, and the journal's own refusal otherwise.
        const auto expect_refused = [&](const std::function<void()>& action) {
            if (!linked_) {
                ExpectThrows<InvalidDataError>(action, message);
                return;
            }
            ExpectThrows<UpdateRefusedException>(
                action, *linked_ +
                            " is a link, which the installer never lists, writes or deletes "
                            "through: replace it with what it leads to, or link the whole "
                            "install folder instead");
        };
        expect_refused([&] { installer_->Rollback(folder); });
        expect_refused([&] { installer_->RepairAsync(folder, {}, std::stop_token()); });
        // Cleared here, or the following cases would be held to the message about a link they do
        // not have.
        linked_.reset();

        EXPECT_EQ(Snapshot(temp_.Path()), before) << "nothing moved; the journal stays";
    }
    // Skips only after the loop, so one system without such links still runs the cases that need
    // none.
    if (!passed_over.empty()) {
        GTEST_SKIP() << "the other cases passed; passed over:" << passed_over;
    }
    EXPECT_TRUE(log_.empty());
}

// Windows folds the case of names: the folder is the engine's own however
// its path is spelled there.
TEST(JournalFoldersRequireTest, FoldsCaseOnlyWhereTheFileSystemDoes) {
    // No folder is made before the first two calls, so those calls judge the paths by their
    // spelling alone.
    const TempDir temp;
    const std::string folder = temp / "client";
    // A repair uses the name "repair" where an update uses a version. Three parts of the source
    // are spelled in another case, while the backup is exact, so the refusal without folding must
    // name the source.
    const Journal journal{1,
                          "repair",
                          kV1,
                          kV1,
                          folder + "/.AW/Staging/REPAIR/files",
                          Installer::BackupRoot(folder) + "/repair",
                          std::vector<JournalStep>{},
                          InstalledState{1, kV1, 1, "win-x64", {}, FileMap{}, std::nullopt},
                          std::nullopt};

    EXPECT_NO_THROW(JournalFolders::Require(folder, "journal.json", journal, true));
    ExpectThrows<InvalidDataError>(
        [&] { JournalFolders::Require(folder, "journal.json", journal, false); },
        "journal.json: " + NotOwn(journal.Source));

    // A folder that only the spelling's case tells apart can still be a
    // link of its own.
    if (!SymbolicLinks::Made()) {
        // Returns instead of skipping, because the checks above have already counted.
        return;
    }
    FileSystem::CreateDirectories(temp / "elsewhere");
    FileSystem::CreateDirectories(folder);
    // Where case counts, this link is a different entry from ".aw", so looking only at the
    // engine's spelling would miss it. The message still names the engine's spelling.
    FileSystem::CreateSymlink(temp / "elsewhere", folder + "/.AW");
    ExpectThrows<InvalidDataError>(
        [&] { JournalFolders::Require(folder, "journal.json", journal, true); },
        "journal.json: " +
            ThroughLink(FileSystem::Join(FileSystem::Join(Installer::StagingRoot(folder), "repair"),
                                         "files")));
}

// A former place of the client folder, as a journal written there names it:
// a drive of its own where paths have drive letters, and names in another
// case, which only Windows takes for the same folder.
TEST(JournalFoldersRequireTest, FindsTheFoldersOfAFormerPlaceInTheFolderWhereItStandsNow) {
    const TempDir temp;
    const std::string folder = temp / "client";
    const char separator = FileSystem::Separator();
    const std::string elsewhere = separator == '\\' ? "D:\\Old Games\\Client" : "/old games/Client";
    // Builds a path with the system's separator throughout, so that it reads as a journal written
    // there would.
    const auto at = [&](const std::string& former, std::string_view below) {
        std::string path = former + separator + std::string(below);
        std::replace(path.begin(), path.end(), '/', separator);
        return path;
    };
    const std::string staging = std::string(".aw/staging/") + kV2 + "/files";
    const std::string backup = std::string(".aw/backup/") + kV1;
    Journal journal{1,
                    "update",
                    kV1,
                    kV2,
                    at(elsewhere, staging),
                    at(elsewhere, backup),
                    std::vector<JournalStep>{},
                    InstalledState{1, kV2, 2, "win-x64", {}, FileMap{}, kV1},
                    std::nullopt};
    // The result has to be these folders, under the present client folder, and not the paths the
    // journal names.
    const JournalFolders::Folders own{OwnStaging(folder), OwnBackup(folder)};
    // Holds the journal by reference, so the changes to Source further down reach the later calls.
    const auto require = [&](bool fold_case) {
        return JournalFolders::Require(folder, "journal.json", journal, fold_case);
    };

    // The part from ".aw" on matches exactly, so folding makes no difference, although "Client"
    // and "client" differ: the former folder's own name is not compared.
    for (const bool fold_case : {false, true}) {
        const JournalFolders::Folders found = require(fold_case);
        EXPECT_EQ(found.Source, own.Source);
        EXPECT_EQ(found.Backup, own.Backup);
    }

    // Now the part below the client folder differs in case. With folding it is accepted and comes
    // back in the engine's spelling; without, it is refused.
    journal.Source = at(elsewhere, std::string(".AW/Staging/") + kV2 + "/FILES");
    EXPECT_EQ(require(true).Source, own.Source);
    ExpectThrows<InvalidDataError>([&] { require(false); },
                                   "journal.json: " + NotOwn(journal.Source));

    // The engine names both folders from one client folder.
    journal.Source = at(elsewhere + "2", staging);
    for (const bool fold_case : {false, true}) {
        ExpectThrows<InvalidDataError>([&] { require(fold_case); },
                                       "journal.json: " + NotOwn(journal.Source));
    }
}

}  // namespace
}  // namespace aw::test
