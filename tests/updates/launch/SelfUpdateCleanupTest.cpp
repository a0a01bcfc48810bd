/*
 * Runs SelfUpdate::Cleanup on launcher folders built on disk and checks what is deleted, what
 * stays and which number comes back. The fixture makes the state folder, a test fills it through
 * Put, and Cleanup then works from two sources there: the names listed in aside.txt, and the
 * version folders beside that list. The number counts listed entries that could not be deleted,
 * not folders left behind. When nothing remains in the state folder, the folder itself goes too,
 * so several tests take its absence as proof of a full clean-up.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/FileText.h"
#include "support/FolderLinks.h"
#include "support/FolderSnapshot.h"
#include "support/ImmutableFile.h"
#include "support/TempDir.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using namespace std::string_literals;

// A launcher folder with the state an earlier swap left.
class SelfUpdateCleanupTest : public ::testing::Test {
protected:
    SelfUpdateCleanupTest() { FileSystem::CreateDirectories(state_); }

    void Put(std::string_view relative, std::string_view content = "x") const {
        const std::string path = FileSystem::Join(launcher_, relative);
        FileSystem::CreateDirectories(FileSystem::Parent(path));
        FileSystem::WriteAllBytes(path, AsBytes(content));
    }

    bool Exists(std::string_view relative) const {
        return FileSystem::EntryExists(FileSystem::Join(launcher_, relative));
    }

    // Sorted, so that a comparison does not depend on the order in which the file system lists the
    // folders.
    std::vector<std::string> Folders() const {
        std::vector<std::string> names = FileSystem::ListDirectories(state_);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay the first member: launcher_ and state_ are built from it, and members are
    // initialised in the order of their declaration.
    test::TempDir temp_;
    std::string launcher_ = temp_ / "launcher";
    std::string state_ = temp_ / "launcher/.aw-launcher";
};

TEST_F(SelfUpdateCleanupTest, NothingToDoWithoutTheStateFolder) {
    FileSystem::RemoveTree(state_);
    EXPECT_EQ(SelfUpdate::Cleanup(launcher_, "1.0.5"), 0);
    EXPECT_FALSE(Exists(".aw-launcher"));
}

TEST_F(SelfUpdateCleanupTest, DeletesOnlyListedPlainNamesThatHoldOld) {
    for (const char* name :
         {"x.old.dll", "x.dll", "sub/x.old.dll", "back\\x.old.dll", "a", "launcher.old.exe"}) {
        Put(name);
    }
    // A NUL would cut "a\0.old" down to "a" on its way to the system.
    const std::string list =
        "x.old.dll\n"
        "sub/x.old.dll\r\n"
        "x.dll\n"
        "\n"
        "x.old.dll\r"
        "back\\x.old.dll\n"
        "a\0.old\n"
        "missing.old\n"
        "launcher.old.exe\r\n"s;
    // The s suffix on the literal gives the string its full length. Without it the text would end
    // at the NUL, and launcher.old.exe, listed after it, would never be read.
    Put(".aw-launcher/aside.txt", list);

    // Zero although missing.old is not on disk: a listed file that is already gone counts as done,
    // and refused names are not counted either.
    EXPECT_EQ(SelfUpdate::Cleanup(launcher_, "1.0.5"), 0);
    EXPECT_FALSE(Exists("x.old.dll"));
    EXPECT_FALSE(Exists("launcher.old.exe"));
    for (const char* name : {"x.dll", "sub/x.old.dll", "back\\x.old.dll", "a"}) {
        EXPECT_TRUE(Exists(name)) << name;
    }
    EXPECT_FALSE(Exists(".aw-launcher")) << "emptied, so deleted";
}

TEST_F(SelfUpdateCleanupTest, FilesThatCannotBeDeletedStayListedAndCounted) {
    Put("gone.old.dll");
    Put("held.old.dll", "held");
    const test::ImmutableFile held(launcher_ + "/held.old.dll");
    if (!held.IsSet()) {
        GTEST_SKIP() << "the immutable flag cannot be set here";
    }
    FileSystem::CreateDirectories(launcher_ + "/folder.old/inside");
    Put(".aw-launcher/aside.txt", "held.old.dll\ngone.old.dll\nfolder.old\nsub/skipped.old\n");

    // The two are held.old.dll, which is immutable, and folder.old, which is a folder and not a
    // file. The refused name sub/skipped.old is neither counted nor written back to the list.
    EXPECT_EQ(SelfUpdate::Cleanup(launcher_, "1.0.5"), 2);
    EXPECT_FALSE(Exists("gone.old.dll"));
    EXPECT_EQ(AsText(FileSystem::ReadAllBytes(state_ + "/aside.txt")),
              test::PlatformLines("held.old.dll\nfolder.old\n"));
    EXPECT_FALSE(Exists(".aw-launcher/aside.txt.new"));
}

TEST_F(SelfUpdateCleanupTest, OnlyFoldersOfNewerVersionsStay) {
    const struct {
        const char* current;
        std::vector<std::string> kept;
    } cases[] = {
        {"1.0.5", {"1.10.0", "9.9.9"}},
        {"9.9.9", {}},
        {"1.0", {}},  // not a version: nothing is newer
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.current);
        for (const char* folder :
             {"9.9.9", "1.10.0", "1.0.5", "1.0.4", "setup", "local", "1.0.5.1", "v9.9.9"}) {
            Put(std::string(".aw-launcher/") + folder + "/files/ashfenwarden-launcher");
        }
        EXPECT_EQ(SelfUpdate::Cleanup(launcher_, test.current), 0);
        if (test.kept.empty()) {
            EXPECT_FALSE(Exists(".aw-launcher"));
        } else {
            EXPECT_EQ(Folders(), test.kept);
        }
    }
}

TEST_F(SelfUpdateCleanupTest, FolderThatCannotBeDeletedIsLeftForLater) {
    Put(".aw-launcher/setup/ashfenwarden-launcher");
    const test::ImmutableFile held(state_ + "/setup/ashfenwarden-launcher");
    if (!held.IsSet()) {
        GTEST_SKIP() << "the immutable flag cannot be set here";
    }
    Put(".aw-launcher/1.0.4/launcher.tar.zst");
    // The folder that resists does not raise the result, and it does not keep 1.0.4 from being
    // deleted.
    EXPECT_EQ(SelfUpdate::Cleanup(launcher_, "1.0.5"), 0);
    EXPECT_EQ(Folders(), std::vector<std::string>{"setup"});
}

// The player moved the launcher's state elsewhere and left a link (a junction
// on Windows), at ".aw-launcher" or at a folder the clean-up deletes, or a
// link stands deep inside such a folder: the clean-up runs at every start,
// and never lists or deletes what a link leads to.
TEST_F(SelfUpdateCleanupTest, NeverListsOrDeletesThroughALink) {
    const std::string mine = temp_ / "mine";
    const struct {
        const char* link;  // relative to the launcher folder
        bool link_stays;
    } cases[] = {
        {".aw-launcher", true},
        {".aw-launcher/1.0.4", true},
        {".aw-launcher/1.0.4/files/mine", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.link);
        FileSystem::RemoveTree(state_);
        // If the link were followed, these would be tempting: 1.0.3 looks like an outdated version
        // folder and aside.txt like the list of files to delete.
        for (const char* file : {"photos/1.jpg", "1.0.3/files/keep.txt", "aside.txt"}) {
            FileSystem::CreateDirectories(FileSystem::Parent(mine + "/" + file));
            FileSystem::WriteAllBytes(mine + "/" + file, AsBytes("the player's"));
        }
        const std::string link = FileSystem::Join(launcher_, row.link);
        FileSystem::RemoveTree(link);
        FileSystem::CreateDirectories(FileSystem::Parent(link));
        if (const auto reason = test::FolderLinks::Make(mine, link)) {
            GTEST_SKIP() << *reason;
        }
        const auto before = test::Snapshot(mine);

        EXPECT_EQ(SelfUpdate::Cleanup(launcher_, "1.0.5"), 0);

        EXPECT_EQ(test::Snapshot(mine), before);
        // In the third case the link lies inside 1.0.4, which is deleted, so the link goes with it
        // while its target stays whole.
        EXPECT_EQ(FileSystem::KindOf(link) == FileSystem::Kind::Link, row.link_stays);
        // The link goes before its target and before the next round clears state_, so that no
        // RemoveTree here has to meet it.
        FileSystem::RemoveFile(link);
        FileSystem::RemoveTree(mine);
    }
}

}  // namespace
}  // namespace aw
