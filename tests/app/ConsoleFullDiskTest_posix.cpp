/*
 * Runs the launcher with its install folder on a small disk of its own, to show what a lack of
 * room does. The fixture mounts 256 MiB at the root before each test and skips the test where that
 * cannot be done. One test shrinks the disk before a first install and grows it again, the other
 * fills it after an install.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ConsoleFixture.h"
#include "support/FileText.h"
#include "support/SmallDisk.h"
#include "updates/install/Installer.h"
#include "updates/launch/ClientLauncher.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Events;
using Lines = std::vector<std::string>;

constexpr std::int64_t kMiB = 1024 * 1024;

// The install folder alone on a small disk of its own.
class ConsoleFullDiskTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        std::string why;
        disk_ = test::SmallDisk::Mount(root_, 256 * kMiB, why);
        // Skipping here also keeps the test body from running, so the tests use the disk without
        // checking it for null.
        if (!disk_) {
            GTEST_SKIP() << why;
        }
    }

    std::unique_ptr<test::SmallDisk> disk_;
};

TEST_F(ConsoleFullDiskTest, AnUpdateThatCannotFitIsRefusedWithTwoAndTheNextRunWithRoomInstalls) {
    Publish(1);
    disk_->Resize(64 * 1024);
    // Read after the resize, so that the difference taken below is what the refused run itself
    // used up.
    const std::int64_t free = disk_->Free();

    const test::LauncherResult refused = Run({});
    EXPECT_EQ(refused.ExitCode, 2);
    const Lines events = Events(refused.Output);
    ASSERT_FALSE(events.empty());
    // Only the start and the end of the message are compared; the figures between them are left
    // open.
    EXPECT_TRUE(events.back().starts_with("update refused: not enough room on " + root_ +
                                          ": the update needs "))
        << events.back();
    EXPECT_TRUE(events.back().ends_with(" and try again")) << events.back();
    EXPECT_FALSE(Installer::ReadInstalled(client_));
    EXPECT_FALSE(FileSystem::EntryExists(Installer::StagingRoot(client_)));
    EXPECT_LE(free - disk_->Free(), 16 * 1024) << "no more than the state folder's lock";

    disk_->Resize(256 * kMiB);
    EXPECT_EQ(Run({}).ExitCode, 0);
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
}

TEST_F(ConsoleFullDiskTest, AnInstalledReleaseStillStartsOnAFullDisk) {
    Publish(1);
    ASSERT_EQ(Run({}).ExitCode, 0);
    const std::string token = test::ReadText(ClientLauncher::TokenPath(client_));
    disk_->FillLeaving(0);

    const test::LauncherResult result = Run({});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(Events(result.Output),
              (Lines{std::string(kV1) + " is the stable release",
                     "started " + ClientName() + " " + std::string(kV1) +
                         " (pid #); watching it for " + std::string(kWatchSeconds) + " s"}));
    // A token that differs from the one read before shows that this run could still replace the
    // file with the disk full.
    EXPECT_NE(test::ReadText(ClientLauncher::TokenPath(client_)), token);
}

}  // namespace
}  // namespace aw
