#include "updates/platform/DiskRoom.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"
#include "updates/base/Bytes.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

TEST(DiskRoomTest, NamesTheDiskThatHoldsThePath) {
    const test::TempDir temp;
    FileSystem::WriteAllBytes(temp / "file", AsBytes("x"));
    const std::string full = FileSystem::FullPath(temp.Path());
    const DiskRoom room = DiskRoom::Of(temp.Path());
    EXPECT_GT(room.Free, 0);
    EXPECT_FALSE(room.Disk.empty());
    EXPECT_TRUE(full.starts_with(room.Disk)) << room.Disk << " does not hold " << full;

    // A folder not made yet, and a file, are on the disk of their folder.
    for (const char* relative : {"file", "stage/files/deep"}) {
        const DiskRoom there = DiskRoom::Of(temp / relative);
        EXPECT_EQ(there.Disk, room.Disk) << relative;
        EXPECT_GT(there.Free, 0) << relative;
    }
}

}  // namespace
}  // namespace aw
