/*
 * Checks that changes made through ConfinedFolder stop at a link or mount point on the way, report
 * it as an Obstacle and leave both folder trees as they were, while changes below real folders go
 * through. The fixture builds a root and an outside folder anew for each test, and one table of
 * changes runs first against a link, then against a mount. Success is std::nullopt, so tests
 * compare the returned optional directly and then look at snapshots or file text. Where the system
 * cannot make the link or mount, that part is skipped, not failed.
 */
#include "updates/platform/ConfinedFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "support/FileText.h"
#include "support/FolderLinks.h"
#include "support/FolderSnapshot.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {
namespace {

using ConfinedFolder::Obstacle;
using ConfinedFolder::ObstacleKind;

// A folder with "a/b/f.txt", a folder of someone else's beside it, and "l"
// in the folder standing for that one: a link (a junction on Windows) or
// another file system mounted there.
class ConfinedFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Write(root_ + "/a/b/f.txt", "mine");
        Write(outside_ + "/x", "someone else's");
    }

    // Makes the parent folders first, so a test can name a deep path without preparing it.
    static void Write(const std::string& path, std::string_view text) {
        FileSystem::CreateDirectories(FileSystem::Parent(path));
        FileSystem::WriteAllBytes(path, AsBytes(text));
    }

    // Links "l" to the other folder; gives why this system cannot.
    std::optional<std::string> Link() { return FolderLinks::Make(outside_, root_ + "/l"); }

    // Mounts another file system at "l" holding "x"; gives why it cannot.
    std::optional<std::string> Mount() {
        // A mount needs an existing folder to cover.
        FileSystem::CreateDirectories(root_ + "/l");
        mount_.emplace(root_ + "/l");
        // Written only once the mount stands; otherwise "x" would land in the plain folder
        // beneath.
        if (!mount_->Refused()) {
            Write(root_ + "/l/x", "on another disk");
        }
        return mount_->Refused();
    }

    // The order of these members matters: root_ and outside_ are built from temp_, and mount_,
    // declared last, is destroyed first, while the folder under it still exists.
    const TempDir temp_;
    const std::string root_ = temp_ / "root";
    const std::string outside_ = temp_ / "outside";
    std::optional<TmpfsMount> mount_;
};

// One change that must not pass "l".
struct Blocked {
    const char* what;
    // Takes the root as an argument because the table is static, while the temporary folder
    // differs from test to test.
    std::function<std::optional<Obstacle>(const std::string& root)> change;
};

// In these paths "l" is a folder on the way, not the final name, so what is tested is passing
// through it. A move is tried from both sides.
const Blocked kThroughL[] = {
    {"a move out of it",
     [](const std::string& root) { return ConfinedFolder::Move(root, "l/x", root, "a/x"); }},
    {"a move into it",
     [](const std::string& root) { return ConfinedFolder::Move(root, "a/b/f.txt", root, "l/f"); }},
    {"folders made in it",
     [](const std::string& root) { return ConfinedFolder::CreateFolders(root, "l/new/deeper"); }},
    {"a tree removed in it",
     [](const std::string& root) { return ConfinedFolder::RemoveTree(root, "l/x"); }},
    {"a folder removed in it",
     [](const std::string& root) { return ConfinedFolder::RemoveEmptyFolder(root, "l/x"); }},
    {"a link made in it",
     [](const std::string& root) { return ConfinedFolder::MakeLink(root, "f.txt", "l/y"); }},
};

TEST_F(ConfinedFolderTest, NoChangePassesALinkOrAMountPoint) {
    for (const bool mounted : {false, true}) {
        SCOPED_TRACE(mounted ? "a mount point" : "a link");
        // Both helpers return a reason only when they fail. GTEST_SKIP would leave the whole test,
        // so a refused link is just printed and the mount pass still gets its turn.
        if (const auto reason = mounted ? Mount() : Link()) {
            std::cout << "[  SKIPPED ] " << *reason << "\n";
            continue;
        }
        // Taken after "l" is in place, so "l" itself belongs to the state that must not change.
        const auto root = Snapshot(root_);
        const auto outside = Snapshot(outside_);
        for (const Blocked& row : kThroughL) {
            SCOPED_TRACE(row.what);

            // The obstacle names the blocking folder, not the path asked for: "l/new/deeper" still
            // gives "l".
            EXPECT_EQ(
                row.change(root_),
                (Obstacle{root_, "l", mounted ? ObstacleKind::MountPoint : ObstacleKind::Link}));

            EXPECT_EQ(Snapshot(root_), root);
            EXPECT_EQ(Snapshot(outside_), outside);
        }
        // The mount has to go before its folder can be deleted, and "l" has to go so that the next
        // pass can use the name. After the link pass the reset does nothing.
        mount_.reset();
        FileSystem::RemoveTree(root_ + "/l");
    }
}

TEST_F(ConfinedFolderTest, ATreeRemovalDeletesALinkInsideAsALink) {
    if (const auto reason = Link()) {
        GTEST_SKIP() << *reason;
    }
    const auto outside = Snapshot(outside_);
    // Link() makes only "l" in the root, so the link is moved into the tree that will be removed.
    FileSystem::Move(root_ + "/l", root_ + "/a/l", false);

    EXPECT_EQ(ConfinedFolder::RemoveTree(root_, "a"), std::nullopt);

    EXPECT_FALSE(FileSystem::EntryExists(root_ + "/a"));
    EXPECT_EQ(Snapshot(outside_), outside);
}

TEST_F(ConfinedFolderTest, ATreeRemovalStopsAtAMountPointInside) {
    FileSystem::CreateDirectories(root_ + "/a/m");
    mount_.emplace(root_ + "/a/m");
    if (mount_->Refused()) {
        GTEST_SKIP() << *mount_->Refused();
    }
    Write(root_ + "/a/m/x", "on another disk");

    // The walk meets the mount below the folder it was asked to remove, and the obstacle gives
    // that inner path relative to the root.
    EXPECT_EQ(ConfinedFolder::RemoveTree(root_, "a"),
              (Obstacle{root_, "a/m", ObstacleKind::MountPoint}));

    EXPECT_EQ(ReadText(root_ + "/a/m/x"), "on another disk");
}

TEST_F(ConfinedFolderTest, ChangesBelowRealFoldersAreMade) {
    // The steps depend on one another: "c/d" must exist before the file moves there, and "a/b" is
    // empty only once the file has left.
    EXPECT_EQ(ConfinedFolder::CreateFolders(root_, "c/d"), std::nullopt);
    EXPECT_EQ(ConfinedFolder::Move(root_, "a/b/f.txt", root_, "c/d/g.txt"), std::nullopt);
    EXPECT_EQ(ReadText(root_ + "/c/d/g.txt"), "mine");
    EXPECT_EQ(ConfinedFolder::RemoveEmptyFolder(root_, "a/b"), std::nullopt);
    EXPECT_EQ(ConfinedFolder::RemoveTree(root_, "c"), std::nullopt);
    EXPECT_EQ(Snapshot(root_), (std::map<std::string, std::string>{{"a", "<folder>"}}));
    // An existing target is not replaced.
    Write(root_ + "/a/x", "x");
    Write(root_ + "/a/y", "y");
    // A taken target arrives as an exception, not as a returned Obstacle.
    EXPECT_THROW((void)ConfinedFolder::Move(root_, "a/x", root_, "a/y"), IoError);
    EXPECT_EQ(ReadText(root_ + "/a/y"), "y");
}

}  // namespace
}  // namespace aw::test
