#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "OwnFoldersFixture.h"
#include "support/ExpectThrows.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

const std::string kRefusal =
    " is a link, which the installer never lists, writes or deletes through: replace it with "
    "what it leads to, or link the whole install folder instead";

class OwnFolderLinkTest : public OwnFoldersTest,
                          public ::testing::WithParamInterface<std::tuple<std::string, Operation>> {
};

// The player moved a folder of ".aw" to another disk and left a link (a
// junction on Windows): every change is refused before anything changes,
// on either side of the link.
TEST_P(OwnFolderLinkTest, IsRefusedBeforeAnythingChangesOnEitherSide) {
    const auto& [relative, operation] = GetParam();
    Prepare(operation);
    const std::string place = Place(relative);
    if (const auto reason = FolderLinks::Make(MoveAside(place), place)) {
        GTEST_SKIP() << *reason;
    }
    const auto client = Snapshot(client_);
    const auto elsewhere = Snapshot(elsewhere_);
    server_->ClearRequests();

    ExpectThrows<UpdateRefusedException>([&] { Act(operation); }, place + kRefusal);

    EXPECT_EQ(Snapshot(client_), client);
    EXPECT_EQ(Snapshot(elsewhere_), elsewhere);
    for (const FakeRequest& request : server_->Requests()) {
        EXPECT_FALSE(request.Path.starts_with("objects/")) << "nothing is downloaded";
    }
}

INSTANTIATE_TEST_SUITE_P(Places, OwnFolderLinkTest,
                         ::testing::Combine(::testing::ValuesIn(kOwnPlaces),
                                            ::testing::ValuesIn(kOperations)),
                         [](const auto& row) {
                             return PlaceName(std::get<0>(row.param)) +
                                    ::testing::PrintToString(std::get<1>(row.param));
                         });

// Where a caller did not take the lock first, the staging clean-up and the
// backup pruning still never list through a link at their folder, and
// neither deletes what it leads to.
TEST_F(OwnFoldersTest, TheCleanUpsNeverListThroughALinkAtTheirFolder) {
    Prepare(Operation::Update);
    const struct {
        std::string root;
        std::function<void()> clean;
    } cases[] = {
        {Installer::StagingRoot(client_),
         [&] {
             plan_ = Check();
             Download(plan_);
         }},
        {Installer::BackupRoot(client_), [&] { Installer::PruneBackups(client_, "none"); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.root);
        // Older staged releases and backups, which a clean-up deletes.
        WriteText(elsewhere_ + "/old/" + kV1 + "/files/a.txt", "old");
        WriteText(elsewhere_ + "/old/" + kV2 + "/files/a.txt", "old");
        FileSystem::RemoveTree(row.root);
        if (const auto reason = FolderLinks::Make(elsewhere_ + "/old", row.root)) {
            GTEST_SKIP() << *reason;
        }
        const auto elsewhere = Snapshot(elsewhere_);

        ExpectThrows<IoError>(row.clean, row.root +
                                             " is a link or a mount point, which is never listed "
                                             "through");

        EXPECT_EQ(Snapshot(elsewhere_), elsewhere);
        FileSystem::RemoveFile(row.root);
    }
}

}  // namespace
}  // namespace aw::test
