#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "JournalFixture.h"
#include "support/ExpectThrows.h"
#include "support/ForeignPaths.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

// A change that meets a place the player may not change, as one run with sudo
// leaves it, is refused before its journal, and the installed release stays.
class JournalAccessTest : public JournalTest {
protected:
    // Runs `change` as the player, to whom the entry `foreign` is another
    // user's, and expects the refusal for it with nothing changed.
    void ExpectRefused(const std::string& foreign, const std::function<void()>& change,
                       bool mode = false) {
        const auto files = Files();
        const std::string state = Text(Installer::InstalledPath(client_));
        {
            const ForeignPaths sudo(temp_.Path(), {foreign});
            if (mode && !sudo.ModesForeign()) {
                GTEST_SKIP() << "a file's mode stays its owner's to change";
            }
            ExpectThrows<AccessDeniedError>(
                change, foreign + ": this user may not change it, so nothing was changed");
        }
        EXPECT_EQ(Files(), files);
        EXPECT_EQ(Text(Installer::InstalledPath(client_)), state);
        EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(client_)));
        EXPECT_FALSE(installer_->Recover(client_));
    }
};

TEST_F(JournalAccessTest, AnUpdateThatCannotChangeAFolderIsRefusedUntilThePlayerMayAgain) {
    UpdateThrough(1);
    Serve(ReleasesUpTo(2));
    const UpdatePlan plan = Check();
    Download(plan);

    ExpectRefused(client_ + "/data", [&] { installer_->Apply(client_, plan); });

    installer_->Apply(client_, plan);
    EXPECT_EQ(Files(), FilesOf(kV2));
}

TEST_F(JournalAccessTest, ARollbackThatCannotChangeAFolderIsRefused) {
    UpdateThrough(2);

    ExpectRefused(client_ + "/data", [&] { installer_->Rollback(client_); });

    EXPECT_EQ(Files(), FilesOf(kV2));
}

TEST_F(JournalAccessTest, ARepairThatCannotChangeAFolderIsRefused) {
    UpdateThrough(2);
    WriteText(client_ + "/data/b.txt", "damaged");

    ExpectRefused(client_ + "/data", [&] { installer_->RepairAsync(client_, {}, {}); });

    EXPECT_EQ(Text(client_ + "/data/b.txt"), "damaged");
}

TEST_F(JournalAccessTest, AnUpdateThatCannotChangeTheClientFolderItselfIsRefused) {
    Serve(FilesBecomeFoldersUpTo(1));
    tree_->Install(client_, kV1);
    Serve(FilesBecomeFoldersUpTo(2));
    const UpdatePlan plan = Check();
    Download(plan);

    ExpectRefused(client_, [&] { installer_->Apply(client_, plan); });
}

TEST_F(JournalAccessTest, AFileWhoseExecutableBitCannotChangeIsRefused) {
    Serve(ExecMarksFlipUpTo(1));
    tree_->Install(client_, kV1);
    Serve(ExecMarksFlipUpTo(2));
    const UpdatePlan plan = Check();
    Download(plan);

    ExpectRefused(
        client_ + "/bin/tool", [&] { installer_->Apply(client_, plan); }, true);
}

}  // namespace
}  // namespace aw::test
