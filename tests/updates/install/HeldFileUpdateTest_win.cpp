#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "JournalFixture.h"
#include "support/ExpectThrows.h"
#include "support/HeldFile.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

using namespace std::chrono_literals;

// A virus scanner or sync tool that looks at a file of the client folder as
// the update starts, sharing reads only: the update waits for it.
class HeldFileUpdateTest : public JournalTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeldFileUpdateTest, WaitsForAFileHeldForAMoment) {
    UpdateThrough(1);
    Serve(ReleasesUpTo(2));
    const UpdatePlan plan = Check();
    Download(plan);
    const HeldFile held(client_ + "/" + GetParam(), FILE_SHARE_READ, 1500ms);
    ASSERT_TRUE(held.Open());

    EXPECT_EQ(installer_->Apply(client_, plan).Version, kV2);

    EXPECT_EQ(Files(), FilesOf(kV2));
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV2);
    EXPECT_FALSE(Installer::ReadJournal(client_));
    for (const auto& [path, content] : Snapshot(client_ + "/.aw")) {
        EXPECT_FALSE(path.ends_with(".new")) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Held, HeldFileUpdateTest,
                         ::testing::Values("data/b.txt", ".aw/installed.json"),
                         [](const ::testing::TestParamInfo<const char*>& held) {
                             return std::string(held.param) == "data/b.txt" ? "AReplacedFile"
                                                                            : "TheInstalledState";
                         });

// A program that holds a file past the wait stops the update half-way: the
// message says so, and how the player finishes it.
TEST_F(JournalTest, AFileHeldPastTheWaitSaysTheUpdateIsNotFinished) {
    UpdateThrough(1);
    Serve(ReleasesUpTo(2));
    const UpdatePlan plan = Check();
    Download(plan);
    const std::string path = NativePath(client_ + "/data/b.txt");
    {
        const HeldFile held(path, FILE_SHARE_READ);
        ASSERT_TRUE(held.Open());

        ExpectThrows<IoError>([&] { (void)installer_->Apply(client_, plan); },
                              path +
                                  " is in use: another program holds it open; the update is not "
                                  "finished: close that program and start the launcher again to "
                                  "finish it");
        EXPECT_TRUE(Installer::ReadJournal(client_));
    }

    EXPECT_TRUE(installer_->Recover(client_));
    EXPECT_EQ(Files(), FilesOf(kV2));
}

}  // namespace
}  // namespace aw::test
