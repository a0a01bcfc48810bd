/*
 * Starts the fake client from a folder on a small mounted disk with no free byte left, and checks
 * what ClientLauncher::Start does about its token file. The fixture mounts the disk, copies the
 * program onto it and keeps the client's report outside it, so a full disk does not stop the
 * report. With a token file from an earlier start a second start still succeeds; without one it
 * throws DiskFullError and leaves neither a token nor a ".new" file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/ChildProcess.h"
#include "support/FileModes.h"
#include "support/FileText.h"
#include "support/ProcessProbe.h"
#include "support/ProgramReport.h"
#include "support/ScopedVariable.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/base/Errors.h"
#include "updates/launch/ClientLauncher.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::ChildProcess;
using test::ScopedVariable;

// A client folder alone on a small disk that another program has filled.
class ClientLauncherFullDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // Room for the client program (larger in a sanitizer build) and a
        // little more, which the test then fills.
        const std::int64_t program = *FileSystem::FileLength(test::TestPrograms::kFakeClient);
        disk_ = test::SmallDisk::Mount(temp_ / "disk", program + 1024 * 1024, why);
        // Without a disk the test is skipped with the reason from Mount, and its body does not
        // run, so the bodies can use disk_ unchecked.
        if (!disk_) {
            GTEST_SKIP() << why;
        }
        folder_ = FileSystem::Join(disk_->Folder(), "client");
        test::CopyProgram(test::TestPrograms::kFakeClient,
                          FileSystem::Join(folder_, ClientLauncher::ExecutableName("linux-x64")));
    }

    std::string Token() const { return test::ReadText(ClientLauncher::TokenPath(folder_)); }

    // Must stay above the members below: report_ is initialised from it, and as the first member
    // it is destroyed last, after the disk mounted inside it.
    test::TempDir temp_;
    std::unique_ptr<test::SmallDisk> disk_;
    std::string folder_;
    std::string report_ = temp_ / "report";
    ScopedVariable report_variable_{"AW_TEST_CLIENT_REPORT", report_};
    ScopedVariable wait_{"AW_TEST_CLIENT_WAIT_MS", "0"};
    ScopedVariable exit_{"AW_TEST_CLIENT_EXIT", "0"};
};

TEST_F(ClientLauncherFullDiskTest, AnInstalledClientStillStartsWithAFreshTokenOfItsOwner) {
    ChildProcess first(ClientLauncher::Start(folder_, "linux-x64"));
    ASSERT_TRUE(first->WaitForExit());
    const std::string first_token = Token();
    // Opened up so that the 0600 checked below has to come from the second start and cannot be
    // left over from the first.
    test::FileModes::OpenToAll(ClientLauncher::TokenPath(folder_));
    disk_->FillLeaving(0);
    ASSERT_EQ(disk_->Free(), 0);

    ChildProcess second(ClientLauncher::Start(folder_, "linux-x64"));
    ASSERT_TRUE(second->WaitForExit());

    const std::string token = Token();
    EXPECT_NE(token, first_token);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_EQ(test::ProgramReport::Read(report_).Value("AW_LAUNCH"), token);
    EXPECT_EQ(test::FileModes::PermissionBits(ClientLauncher::TokenPath(folder_)), 0600u);
    EXPECT_FALSE(FileSystem::EntryExists(ClientLauncher::TokenPath(folder_) + ".new"));
}

TEST_F(ClientLauncherFullDiskTest, WithoutAnEarlierTokenTheFullDiskIsReported) {
    // Made while there is still room, so that the full disk is not already met when creating the
    // state folder.
    FileSystem::CreateDirectories(FileSystem::Join(folder_, ".aw"));
    disk_->FillLeaving(0);

    EXPECT_THROW((void)ClientLauncher::Start(folder_, "linux-x64"), DiskFullError);
    EXPECT_FALSE(FileSystem::EntryExists(ClientLauncher::TokenPath(folder_)));
    EXPECT_FALSE(FileSystem::EntryExists(ClientLauncher::TokenPath(folder_) + ".new"));
}

}  // namespace
}  // namespace aw
