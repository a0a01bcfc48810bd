#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FolderSnapshot.h"
#include "support/ScopedMount.h"
#include "support/TempDir.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

// A second disk mounted at ".aw-launcher", or at a folder of it that the
// clean-up deletes: nothing on it is listed or deleted, at any start.
TEST(SelfUpdateCleanupMountTest, NeverEntersOrEmptiesAMountPoint) {
    for (const char* relative : {".aw-launcher", ".aw-launcher/1.0.4"}) {
        SCOPED_TRACE(relative);
        test::TempDir temp;
        const std::string launcher = temp / "launcher";
        const std::string place = FileSystem::Join(launcher, relative);
        FileSystem::CreateDirectories(place);
        std::vector<test::ScopedMount> mounts;
        mounts.push_back(test::ScopedMount::Tmpfs(place));
        if (const auto& refused = mounts.back().Refused()) {
            GTEST_SKIP() << *refused;
        }
        for (const char* file : {"1.0.3/files/keep.txt", "photos/1.jpg"}) {
            FileSystem::CreateDirectories(FileSystem::Parent(place + "/" + file));
            FileSystem::WriteAllBytes(place + "/" + file, AsBytes("on the other disk"));
        }
        const auto before = test::Snapshot(place);

        EXPECT_EQ(SelfUpdate::Cleanup(launcher, "1.0.5"), 0);

        EXPECT_EQ(FileSystem::KindOf(place), FileSystem::Kind::MountPoint);
        EXPECT_EQ(test::Snapshot(place), before);
        mounts.clear();
    }
}

}  // namespace
}  // namespace aw
