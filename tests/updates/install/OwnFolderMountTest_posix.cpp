#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "OwnFoldersFixture.h"
#include "support/ExpectThrows.h"
#include "support/ScopedMount.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

const std::string kRefusal =
    " is another disk or file system mounted inside the installer's own folder, which it never "
    "lists, writes or deletes through: unmount it, or put the whole install folder on that disk "
    "instead";

class OwnFolderMountTest
    : public OwnFoldersTest,
      public ::testing::WithParamInterface<std::tuple<std::string, Operation, bool>> {
protected:
    // Declared after the temporary folder: unmounted before it goes.
    std::vector<ScopedMount> mounts_;
};

// The player mounted a second disk (or bound a folder of theirs) at a folder
// of ".aw": every change is refused before anything changes, on the disk
// too, and nothing fails half-way across two file systems.
TEST_P(OwnFolderMountTest, IsRefusedBeforeAnythingChangesOnEitherSide) {
    const auto& [relative, operation, bind] = GetParam();
    Prepare(operation);
    const std::string place = Place(relative);
    FileSystem::CreateDirectories(place);
    WriteText(elsewhere_ + "/disk.txt", "on the other disk");
    mounts_.push_back(bind ? ScopedMount::Bind(elsewhere_, place) : ScopedMount::Tmpfs(place));
    if (const auto& refused = mounts_.back().Refused()) {
        GTEST_SKIP() << *refused;
    }
    if (!bind) {
        WriteText(place + "/disk.txt", "on the other disk");
    }
    const auto client = Snapshot(client_);
    const auto elsewhere = Snapshot(elsewhere_);

    ExpectThrows<UpdateRefusedException>([&] { Act(operation); }, place + kRefusal);

    EXPECT_EQ(Snapshot(client_), client);
    EXPECT_EQ(Snapshot(elsewhere_), elsewhere);
}

INSTANTIATE_TEST_SUITE_P(Places, OwnFolderMountTest,
                         ::testing::Combine(::testing::ValuesIn(kOwnPlaces),
                                            ::testing::ValuesIn(kOperations), ::testing::Bool()),
                         [](const auto& row) {
                             return PlaceName(std::get<0>(row.param)) +
                                    ::testing::PrintToString(std::get<1>(row.param)) +
                                    (std::get<2>(row.param) ? "Bound" : "Disk");
                         });

}  // namespace
}  // namespace aw::test
