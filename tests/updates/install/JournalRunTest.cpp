/*
 * Runs journals built in memory to pin down what each kind of step does and what remains after a
 * failure. Most tests pass the journal straight to Run, which writes it to disk and then carries
 * out the steps, so folders that Recover would refuse can be used here. When the steps succeed,
 * the installed state is recorded and the journal disappears; when one fails, the journal stays
 * for a later attempt. Execute is used to go over the same steps a second time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JournalFixture.h"
#include "support/ExpectThrows.h"
#include "support/SymbolicLinks.h"
#include "updates/base/Errors.h"
#include "updates/trust/Sha256.h"

namespace aw::test {
namespace {

// Journals written by hand, run on a folder with "a.txt" and no server.
class JournalRunTest : public JournalTest {
protected:
    void SetUp() override {
        installer_ =
            MakeInstaller(std::make_shared<HttpSource>(*Url::Parse("http://127.0.0.1:1/")));
        WriteText(client_ + "/a.txt", "installed");
    }

    // The state lists only "tool", whatever the steps are. Its size of 5 is the length of "tool!",
    // and the value true marks it executable, which shows later as "+x" in a snapshot.
    Journal With(std::vector<JournalStep> steps, std::string kind = "update") const {
        FileMap files;
        files.emplace("tool", FileEntry{5, Sha256Hex(AsBytes("tool!")), 1, std::nullopt, true,
                                        std::nullopt, std::nullopt});
        return Journal{1,
                       std::move(kind),
                       kV1,
                       kV2,
                       source_,
                       backup_,
                       std::move(steps),
                       InstalledState{1, kV2, 2, "linux-x64", {}, files, kV1},
                       std::nullopt};
    }

    // Both folders lie beside the client folder and not in its ".aw". A test that goes through
    // Recover must therefore replace them in the journal first.
    const std::string source_ = temp_ / "source";
    const std::string backup_ = temp_ / "backup";
};

TEST_F(JournalRunTest, AnInstallStepWithNeitherFileFailsAndTheJournalStays) {
    Journal journal = With({{"install", "b.txt", std::nullopt}});
    // Recover finishes only a journal whose folders are the engine's own.
    journal.Source = Installer::StagingRoot(client_) + "/" + kV2 + "/files";
    journal.Backup = Backup(kV1);

    ExpectThrows<InvalidDataError>([&] { installer_->Run(client_, journal); },
                                   "b.txt: neither the new file nor the installed one is there");

    // The journal was written before the failing step, so it can be read back unchanged; Recover
    // then meets the same failure and leaves it again.
    EXPECT_EQ(Installer::ReadJournal(client_), journal);
    ExpectThrows<InvalidDataError>([&] { installer_->Recover(client_); },
                                   "b.txt: neither the new file nor the installed one is there");
    EXPECT_EQ(Installer::ReadJournal(client_), journal);
    // The new state is recorded only once the steps are through, so a failed run does not claim
    // that kV2 is installed.
    EXPECT_EQ(Installer::ReadInstalled(client_), std::nullopt);
}

TEST_F(JournalRunTest, AnUnknownStepFailsAndTheJournalStays) {
    // "Install" shows that the case of a step's name counts. The journal left by one pass does not
    // keep the next Run from starting.
    for (const std::string op : {"copy", "Install", ""}) {
        ExpectThrows<InvalidDataError>(
            [&] {
                installer_->Run(client_, With({{op, "a.txt", std::nullopt}}));
            },
            "unknown journal step " + op);
        EXPECT_TRUE(FileSystem::FileExists(Installer::JournalPath(client_)));
    }
    EXPECT_EQ(Text(client_ + "/a.txt"), "installed");
}

TEST_F(JournalRunTest, StepsDoneBeforeAreDoneAgainWithoutEffect) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    WriteText(source_ + "/a.txt", "new");
    WriteText(source_ + "/tool", "tool!");
    WriteText(client_ + "/old.txt", "old");
    // Already in the backup's place, so the backup step has to replace it: "old" must be there at
    // the end.
    WriteText(backup_ + "/old.txt", "an older backup");
    // Covers a file to replace, a new file, a file to set aside, one that is already gone, a link
    // over a file, and a link whose folder "d" does not exist yet.
    const Journal journal = With({{"install", "a.txt", std::nullopt},
                                  {"install", "tool", std::nullopt},
                                  {"backup", "old.txt", std::nullopt},
                                  {"backup", "gone.txt", std::nullopt},
                                  {"link", "a.txt", "tool"},
                                  {"link", "d/l", "../tool"}});
    // The second "a.txt" step finds the file it installed and sets it aside
    // for the link.
    installer_->Run(client_, journal);
    const auto once = Snapshot(temp_.Path());

    // By now the sources have moved and "a.txt" is a link, so each step must recognise its own
    // result and leave it alone. This is what makes it possible to resume after a cut at any step.
    installer_->Execute(client_, journal);

    EXPECT_EQ(Snapshot(temp_.Path()), once);
    EXPECT_EQ(Snapshot(client_),
              (std::map<std::string, std::string>{
                  {".aw", "<folder>"},
                  {".aw/installed.json", Text(Installer::InstalledPath(client_))},
                  {"a.txt", "-> tool"},
                  {"d", "<folder>"},
                  {"d/l", "-> ../tool"},
                  {"tool", "tool! +x"}}));
    // "a.txt" was set aside twice: first "installed" for the new file, then "new" for the link.
    // The later one replaced the earlier, so "installed" is gone.
    EXPECT_EQ(Snapshot(backup_),
              (std::map<std::string, std::string>{{"a.txt", "new"}, {"old.txt", "old"}}));
    EXPECT_EQ(Installer::ReadInstalled(client_), *journal.State);
    EXPECT_EQ(Installer::ReadJournal(client_), std::nullopt);
}

TEST_F(JournalRunTest, WindowsGetsNoExecutableBits) {
    platform_ = "win-x64";
    // SetUp has already made an installer for the former platform, so a new one is made after the
    // change. The state still says "linux-x64" and marks "tool" executable: the installer's
    // platform decides.
    installer_ = MakeInstaller(std::make_shared<HttpSource>(*Url::Parse("http://127.0.0.1:1/")));
    WriteText(source_ + "/tool", "tool!");

    installer_->Run(client_, With({{"install", "tool", std::nullopt}}));

    EXPECT_EQ(Snapshot(client_)["tool"], "tool!");
}

TEST_F(JournalRunTest, ALinkStepWithoutATargetFails) {
    ExpectThrows<InvalidDataError>(
        [&] {
            installer_->Run(client_, With({{"link", "l", std::nullopt}}));
        },
        "l: the link step names no target");
}

TEST_F(JournalRunTest, ARollbackDeletesOnlyTheFoldersItNames) {
    // Hand-edited: the aside folder is no "rolled-back-" folder of the
    // staging root, and the source is no backup of a release.
    const std::string source = Installer::BackupRoot(client_) + "/not-a-version";
    WriteText(source + "/kept", "x");
    WriteText(backup_ + "/kept", "x");
    // With no steps, the run goes straight to what follows them: clearing up and recording the
    // skipped releases.
    Journal journal = With({}, "rollback");
    journal.Source = source;
    journal.Skip = std::vector<std::string>{kV2};

    installer_->Run(client_, journal);

    // Both folders are named in the journal, yet being named is not enough for a folder to be
    // deleted: its place must fit as well.
    EXPECT_TRUE(FileSystem::FileExists(source + "/kept"));
    EXPECT_TRUE(FileSystem::FileExists(backup_ + "/kept"));
    EXPECT_EQ(Installer::ReadSkipped(client_), std::vector<std::string>{kV2});
}

TEST_F(JournalRunTest, RecoverRefusesADamagedJournalAndLeavesIt) {
    // Text that cannot be parsed comes first, then valid JSON without a required field. Only the
    // second message is compared in full.
    WriteText(Installer::JournalPath(client_), "{");
    EXPECT_THROW(installer_->Recover(client_), InvalidDataError);
    WriteText(Installer::JournalPath(client_), R"({"kind": "update", "to": "1.1.1.1"})");
    ExpectThrows<InvalidDataError>([&] { installer_->Recover(client_); },
                                   Installer::JournalPath(client_) + " lacks \"source\"");
    EXPECT_TRUE(FileSystem::FileExists(Installer::JournalPath(client_)));
    EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace aw::test
