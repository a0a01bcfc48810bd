/*
 * Deletes folder trees that contain symbolic links and mount points and checks that nothing behind
 * those is touched. The fixture builds a tree and a folder outside it and takes a snapshot of the
 * outside folder; the parameterised tests put a link or a mount in place, call RemoveTree and
 * compare the outside folder with that snapshot. Two more tests cover telling the kinds of entry
 * apart and listing a folder without following links. Cases that need a mount are skipped where
 * the system refuses one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ExpectThrows.h"
#include "support/FolderSnapshot.h"
#include "support/ScopedMount.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using FileSystem::Kind;

// A tree to delete and, outside it, a folder of the player's that nothing
// may change.
class TreeRemovalTest : public ::testing::Test {
protected:
    TreeRemovalTest() {
        for (const char* file : {"a.txt", "x/b.txt", "x/y/z/c.txt"}) {
            Put(tree_ + "/" + file);
        }
        for (const char* file : {"photos/1.jpg", "notes.txt"}) {
            Put(outside_ + "/" + file);
        }
        // Taken once the outside files are written and before a test acts, so later comparisons
        // are made against the untouched state.
        before_ = test::Snapshot(outside_);
    }

    // Creates the parent folders first, so callers can name files at any depth. The content
    // includes the file name, so two files of different names also differ in their bytes.
    static void Put(const std::string& path) {
        FileSystem::CreateDirectories(FileSystem::Parent(path));
        FileSystem::WriteAllBytes(path, AsBytes("bytes of " + FileSystem::FileName(path)));
    }

    // Mounts with `mount` on the new folder `path`; the reason for a skip
    // when the system refuses.
    std::optional<std::string> Mount(
        const std::string& path,
        const std::function<test::ScopedMount(const std::string&)>& mount) {
        FileSystem::CreateDirectories(path);
        // The guard is kept even when the mount was refused, since the reason is read from it. An
        // empty result means that the mount is in place and lasts as long as the fixture does.
        mounts_.push_back(mount(path));
        return mounts_.back().Refused();
    }

    // Must stay ahead of tree_ and outside_, whose initialisers use it: members are initialised in
    // the order of their declaration.
    test::TempDir temp_;
    const std::string tree_ = temp_ / "tree";
    const std::string outside_ = temp_ / "outside";
    std::map<std::string, std::string> before_;
    // Declared after temp_: unmounted before the folder goes.
    std::vector<test::ScopedMount> mounts_;
};

// Where a link to the player's folder (or file) stands when the tree is
// deleted.
struct LinkRow {
    // Becomes the last part of the test's name, so it has to be unique within the suite and made
    // of letters, digits or underscores only.
    const char* name;
    const char* link;    // relative to the tree; "" for the tree itself
    const char* target;  // relative to the outside folder; "" for itself
};

class TreeRemovalLinkTest : public TreeRemovalTest,
                            public ::testing::WithParamInterface<LinkRow> {};

TEST_P(TreeRemovalLinkTest, DeletesTheLinkItselfAndNothingItLeadsTo) {
    const LinkRow& row = GetParam();
    std::string link = tree_;
    // For the tree itself, the folder built by the fixture has to go first, because a link cannot
    // be created where an entry already stands; `link` then stays equal to tree_.
    if (*row.link == '\0') {
        FileSystem::RemoveTree(tree_);
    } else {
        link = FileSystem::Join(tree_, row.link);
    }
    FileSystem::CreateDirectories(FileSystem::Parent(link));
    FileSystem::CreateSymlink(FileSystem::Join(outside_, row.target), link);

    FileSystem::RemoveTree(tree_);

    EXPECT_FALSE(FileSystem::EntryExists(tree_));
    EXPECT_EQ(test::Snapshot(outside_), before_);
}

// "photos" and "notes.txt" exist in the outside folder but "missing" does not, so the last link
// dangles. It has to be deleted like the others and not be taken for an entry that is already
// gone.
INSTANTIATE_TEST_SUITE_P(Places, TreeRemovalLinkTest,
                         ::testing::Values(LinkRow{"TheTreeItself", "", ""},
                                           LinkRow{"AtTheTop", "mine", ""},
                                           LinkRow{"DeepInside", "x/y/z/mine", "photos"},
                                           LinkRow{"ToAFile", "x/notes", "notes.txt"},
                                           LinkRow{"LeadingNowhere", "x/y/gone", "missing"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A second disk mounted inside the tree, or the player's folder bound into
// it: never entered, never emptied, and named.
struct MountRow {
    const char* name;
    // True binds the outside folder to the place; false mounts a new tmpfs there.
    bool bind;
    const char* at;  // relative to the tree; "" for the tree itself
};

class TreeRemovalMountTest : public TreeRemovalTest,
                             public ::testing::WithParamInterface<MountRow> {};

TEST_P(TreeRemovalMountTest, NeverEntersAMountPointAndNamesIt) {
    const MountRow& row = GetParam();
    const std::string at = *row.at == '\0' ? tree_ : FileSystem::Join(tree_, row.at);
    const auto mount = [&](const std::string& path) {
        return row.bind ? test::ScopedMount::Bind(outside_, path) : test::ScopedMount::Tmpfs(path);
    };
    // Without the mount RemoveTree would meet a plain folder and delete it, and the error expected
    // below would never come.
    if (const auto refused = Mount(at, mount)) {
        GTEST_SKIP() << *refused;
    }
    // Only the tmpfs needs a file of its own. A bound place already shows the outside folder, and
    // writing there would add disk.txt to that folder and break the comparison with before_.
    if (!row.bind) {
        Put(at + "/disk.txt");
    }
    // Taken after mounting, so it holds what the mount shows and not the empty folder underneath.
    const auto mounted = test::Snapshot(at);

    // The error has to name the mount point and not the tree that was passed in: for "x/disk" the
    // message starts with the tree's path followed by /x/disk.
    test::ExpectThrows<IoError>(
        [&] { FileSystem::RemoveTree(tree_); },
        at + " is another file system mounted here, which is never deleted");

    EXPECT_EQ(test::Snapshot(at), mounted);
    EXPECT_EQ(test::Snapshot(outside_), before_);
    // What lies beside the mount point goes all the same.
    if (at != tree_) {
        // a.txt lies beside x, and x/y beside x/disk or x/bound. Both must be gone although
        // RemoveTree threw, so meeting a mount point may not cut the rest of the deletion short.
        EXPECT_FALSE(FileSystem::EntryExists(tree_ + "/a.txt"));
        EXPECT_FALSE(FileSystem::EntryExists(tree_ + "/x/y"));
    }
}

INSTANTIATE_TEST_SUITE_P(Places, TreeRemovalMountTest,
                         ::testing::Values(MountRow{"DiskInside", false, "x/disk"},
                                           MountRow{"DiskAtTheTree", false, ""},
                                           MountRow{"BoundInside", true, "x/bound"},
                                           MountRow{"BoundAtTheTree", true, ""}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(TreeRemovalTest, KindOfTellsEachPlaceWithoutFollowingIt) {
    FileSystem::CreateSymlink(outside_, temp_ / "link");
    FileSystem::CreateSymlink(temp_ / "missing", temp_ / "dangling");
    const auto tmpfs = Mount(temp_ / "disk", &test::ScopedMount::Tmpfs);
    const auto bound = Mount(temp_ / "bound", [&](const std::string& path) {
        return test::ScopedMount::Bind(outside_, path);
    });
    // A path below a file, such as a.txt/below, counts as missing and is not an error. A link is a
    // Link whether its target exists or not. Only the root of a mount is a MountPoint:
    // bound/photos, inside one, is an ordinary Folder.
    const struct {
        std::string path;
        Kind kind;
        // Whether the row can be checked. It is true for rows that need no mount, and otherwise
        // only if Mount gave no refusal; after a refusal the place is a plain folder and the
        // expected kind would be wrong.
        bool mounted;
    } cases[] = {
        {temp_ / "missing", Kind::Missing, true},
        {tree_ + "/a.txt/below", Kind::Missing, true},
        {tree_ + "/a.txt", Kind::Other, true},
        {tree_, Kind::Folder, true},
        {temp_ / "link", Kind::Link, true},
        {temp_ / "dangling", Kind::Link, true},
        {temp_ / "disk", Kind::MountPoint, !tmpfs},
        {temp_ / "bound", Kind::MountPoint, !bound},
        {temp_ / "bound/photos", Kind::Folder, !bound},
    };
    for (const auto& row : cases) {
        if (row.mounted) {
            EXPECT_EQ(FileSystem::KindOf(row.path), row.kind) << row.path;
        }
    }
}

TEST_F(TreeRemovalTest, ListingsNotFollowingRefuseALinkOrMountPointAtTheFolder) {
    FileSystem::CreateSymlink(outside_, temp_ / "link");
    const auto tmpfs = Mount(temp_ / "disk", &test::ScopedMount::Tmpfs);
    std::vector<std::string> refused = {temp_ / "link"};
    // The link is checked on every system, the mount point only where mounting was allowed.
    if (!tmpfs) {
        refused.push_back(temp_ / "disk");
    }
    for (const std::string& place : refused) {
        for (const auto list :
             {&FileSystem::ListDirectoriesNotFollowing, &FileSystem::ListEntriesNotFollowing}) {
            test::ExpectThrows<IoError>(
                [&] { (void)list(place); },
                place + " is a link or a mount point, which is never listed through");
        }
    }
    // The test does not rely on the order of a listing, so the names are sorted before they are
    // compared. The listing is one level deep: x appears, but x/b.txt does not.
    auto names = FileSystem::ListEntriesNotFollowing(tree_);
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "x"}));
    EXPECT_EQ(FileSystem::ListDirectoriesNotFollowing(tree_), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace aw
