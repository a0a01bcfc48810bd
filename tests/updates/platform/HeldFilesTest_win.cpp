/*
 * Checks on Windows how changes to a file behave while another handle keeps it open. One test runs
 * a table of changes against a hold that ends after 200 ms and compares the folder with the row's
 * expected result. Another keeps the hold open throughout and expects an error that names the
 * file, with nothing changed, and the last cancels a wait from a second thread. Results are
 * compared as snapshots that map each name to its content, so a stray leftover fails a test too.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <thread>

#include "support/ExpectThrows.h"
#include "support/FolderSnapshot.h"
#include "support/HeldFile.h"
#include "support/TempDir.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"

// Files that another program holds open for a moment, as virus scanners and
// sync tools do: the changes wait for them within a bound.
namespace aw {
namespace {

using namespace std::chrono_literals;
using Files = std::map<std::string, std::string>;

// While such a handle is open, Windows refuses to open the file for deletion, which renaming and
// replacing need as well.
constexpr DWORD kWithoutDeleteSharing = FILE_SHARE_READ;
// Deleting and renaming are let through here, but a deleted name can linger until the handle
// closes. Neither mode shares writing, so opening the file to write is refused under both.
constexpr DWORD kWithDeleteSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

class HeldFilesTest : public ::testing::Test {
protected:
    // Runs before each test by the framework, and is called by hand in the table test to restore
    // both files between rows.
    void SetUp() override {
        FileSystem::WriteAllBytes(temp_ / "readme.txt", AsBytes("old"));
        FileSystem::WriteAllBytes(temp_ / "source.txt", AsBytes("new"));
    }

    Files Snapshot() const { return test::Snapshot(temp_.Path()); }

    test::TempDir temp_;
};

// One change of the held "readme.txt" in a folder, and the folder it leaves.
struct Change {
    const char* Name;
    std::function<void(const test::TempDir&)> Run;
    Files After;
};

// Every row starts from readme.txt with "old" and source.txt with "new". The flush row expects
// both unchanged, since syncing alters no content.
const Change kChanges[] = {
    {"replace",
     [](const test::TempDir& folder) {
         FileSystem::Move(folder / "source.txt", folder / "readme.txt", true);
     },
     {{"readme.txt", "new"}}},
    {"move",
     [](const test::TempDir& folder) {
         FileSystem::Move(folder / "readme.txt", folder / "moved.txt", false);
     },
     {{"moved.txt", "old"}, {"source.txt", "new"}}},
    {"remove",
     [](const test::TempDir& folder) { FileSystem::RemoveFile(folder / "readme.txt"); },
     {{"source.txt", "new"}}},
    {"create fresh",
     [](const test::TempDir& folder) {
         File file = File::CreateFresh(folder / "readme.txt");
         file.Write(AsBytes("fresh"));
         file.Close();
     },
     {{"readme.txt", "fresh"}, {"source.txt", "new"}}},
    {"replace durably",
     [](const test::TempDir& folder) {
         FileSystem::ReplaceDurably(folder / "readme.txt", AsBytes("durable"));
     },
     {{"readme.txt", "durable"}, {"source.txt", "new"}}},
    {"flush through a second handle",
     [](const test::TempDir& folder) { File::OpenRead(folder / "readme.txt").Sync(); },
     {{"readme.txt", "old"}, {"source.txt", "new"}}},
};

TEST_F(HeldFilesTest, ChangesWaitForAHoldThatEnds) {
    for (const DWORD sharing : {kWithoutDeleteSharing, kWithDeleteSharing}) {
        for (const Change& change : kChanges) {
            SCOPED_TRACE(std::string(change.Name) + (sharing == kWithDeleteSharing
                                                         ? ", delete shared"
                                                         : ", delete not shared"));
            SetUp();
            {
                // The inner block closes the hold before the folder is read and cleaned up below.
                const test::HeldFile hold(temp_ / "readme.txt", sharing, 200ms);
                ASSERT_TRUE(hold.Open());
                EXPECT_NO_THROW(change.Run(temp_));
            }
            EXPECT_EQ(Snapshot(), change.After);
            // SetUp rewrites its two files but does not remove this one. Left in place, it would
            // show up in the next row's snapshot and block the move row in the second round, which
            // may not replace. Rows that never made it pass through here too.
            FileSystem::RemoveTree(temp_ / "moved.txt");
        }
    }
}

// A hold that outlasts the bound is named: nothing else is the player's to
// close.
TEST_F(HeldFilesTest, AHoldPastTheBoundNamesTheFileAndChangesNothing) {
    struct Case {
        const char* Name;
        std::function<void(const test::TempDir&)> Run;
    };
    const Case cases[] = {
        {"replace durably",
         [](const test::TempDir& folder) {
             FileSystem::ReplaceDurably(folder / "readme.txt", AsBytes("durable"));
         }},
        {"move",
         [](const test::TempDir& folder) {
             FileSystem::Move(folder / "readme.txt", folder / "moved.txt", false);
         }},
    };
    for (const Case& past : cases) {
        SCOPED_TRACE(past.Name);
        const Files before = Snapshot();
        // Given no time limit, so it is still open when the snapshot below is taken; reading works
        // because this mode shares it.
        const test::HeldFile hold(temp_ / "readme.txt", kWithoutDeleteSharing);
        ASSERT_TRUE(hold.Open());
        test::ExpectThrows<IoError>(
            [&] { past.Run(temp_); },
            temp_ / "readme.txt" + " is in use: another program holds it open");
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(HeldFilesTest, ACancelStopsTheWait) {
    const test::HeldFile hold(temp_ / "readme.txt", kWithoutDeleteSharing);
    ASSERT_TRUE(hold.Open());
    std::stop_source stop;
    // Declared after the stop source, so it is destroyed, and thereby joined, first: the thread
    // never touches a source that is gone.
    const std::jthread canceller([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    // The exception type tells the two ends of the wait apart: running into the bound would report
    // the file as in use instead.
    EXPECT_THROW(FileSystem::RemoveFile(temp_ / "readme.txt", stop.get_token()),
                 OperationCancelledError);
    EXPECT_EQ(Snapshot(), (Files{{"readme.txt", "old"}, {"source.txt", "new"}}));
}

}  // namespace
}  // namespace aw
