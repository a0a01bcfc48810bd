#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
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
#include "updates/platform/WidePath.h"

// Names and folders that another program's handle keeps in the way: a
// deleted file whose name stays until that program lets go, and a folder
// with an open file inside.
namespace aw {
namespace {

using namespace std::chrono_literals;

// Another program that deleted a file it still holds open: the name stays,
// pending deletion, until the handle is closed after `hold` (or when the
// object goes). On FAT32 and exFAT drives every deletion of an open file
// does this.
class PendingDeletion {
public:
    PendingDeletion(const std::string& path, std::chrono::milliseconds hold)
        : handle_(::CreateFileW(WidePath(path).c_str(), GENERIC_READ | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr)),
          closer_([this, hold](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              wake.wait_for(lock, stop, hold, [] { return false; });
              ::CloseHandle(handle_);
          }) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        pending_ = handle_ != INVALID_HANDLE_VALUE &&
                   ::SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition,
                                                sizeof disposition);
    }
    PendingDeletion(const PendingDeletion&) = delete;
    PendingDeletion& operator=(const PendingDeletion&) = delete;

    bool Pending() const noexcept { return pending_; }

private:
    HANDLE handle_;
    bool pending_ = false;
    std::jthread closer_;
};

// Whether the system refuses to open the name that `pending` keeps, as
// Windows does; where it does not, the waits cannot be shown here.
bool RefusesOpen(const std::string& path) {
    const HANDLE probe = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return false;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

class HeldEntriesTest : public ::testing::Test {
protected:
    void Put(const std::string& path, std::string_view text = "old") const {
        FileSystem::CreateDirectories(FileSystem::Parent(path));
        FileSystem::WriteAllBytes(path, AsBytes(text));
    }

    test::TempDir temp_;
    const std::string deleted_ = temp_ / "deleted.txt";
};

// Every look at a name pending deletion waits for it to go, then goes on as
// with nothing there; none fails with a refused access.
TEST_F(HeldEntriesTest, ANamePendingDeletionIsWaitedFor) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> run;
        bool there_after;
    } cases[] = {
        {"exists", [](const std::string& path) { EXPECT_FALSE(FileSystem::EntryExists(path)); },
         false},
        {"remove file", [](const std::string& path) { FileSystem::RemoveFile(path); }, false},
        {"remove tree", [](const std::string& path) { FileSystem::RemoveTree(path); }, false},
        {"create fresh",
         [](const std::string& path) {
             File file = File::CreateFresh(path);
             file.Close();
         },
         true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Put(deleted_);
        const PendingDeletion held(deleted_, 300ms);
        ASSERT_TRUE(held.Pending());
        if (!RefusesOpen(deleted_)) {
            GTEST_SKIP() << "this system opens a name pending deletion (Wine): only a real "
                            "Windows shows the wait";
        }
        EXPECT_NO_THROW(row.run(deleted_));
        EXPECT_EQ(FileSystem::EntryExists(deleted_), row.there_after);
        FileSystem::RemoveFile(deleted_);
    }
}

TEST_F(HeldEntriesTest, ANamePendingDeletionPastTheBoundIsInUse) {
    Put(deleted_);
    const PendingDeletion held(deleted_, test::HeldFile::kUntilGone);
    ASSERT_TRUE(held.Pending());
    if (!RefusesOpen(deleted_)) {
        GTEST_SKIP() << "this system opens a name pending deletion (Wine): only a real Windows "
                        "shows the wait";
    }
    test::ExpectThrows<IoError>([&] { (void)FileSystem::EntryExists(deleted_); },
                                deleted_ + " is in use: another program holds it open");
}

// Windows refuses to rename a folder while a file inside is open: the move
// waits for it, and past the bound names that file.
TEST_F(HeldEntriesTest, AFolderWithAHeldFileInsideIsMovedOnceItIsLetGo) {
    const std::string inner = temp_ / "folder/deep/inner.txt";
    Put(inner);
    {
        const test::HeldFile held(inner, FILE_SHARE_READ | FILE_SHARE_DELETE);
        ASSERT_TRUE(held.Open());
        if (::MoveFileExW(WidePath(temp_ / "folder").c_str(), WidePath(temp_ / "probe").c_str(),
                          0)) {
            GTEST_SKIP() << "this system renames a folder with an open file inside (Wine): "
                            "only a real Windows shows the wait";
        }
        test::ExpectThrows<IoError>(
            [&] { FileSystem::Move(temp_ / "folder", temp_ / "moved", false); },
            FileSystem::Join(temp_ / "folder", "deep\\inner.txt") +
                " is in use: another program holds it open");
    }
    const test::HeldFile held(inner, FILE_SHARE_READ | FILE_SHARE_DELETE, 300ms);
    ASSERT_TRUE(held.Open());
    FileSystem::Move(temp_ / "folder", temp_ / "moved", false);
    EXPECT_EQ(
        test::Snapshot(temp_ / "moved"),
        (std::map<std::string, std::string>{{"deep", "<folder>"}, {"deep/inner.txt", "old"}}));
}

// A read-only file that still cannot be replaced keeps its read-only mark.
TEST_F(HeldEntriesTest, AFailedReplaceLeavesTheReadOnlyMark) {
    const std::string target = temp_ / "target.txt";
    Put(target);
    Put(temp_ / "source.txt", "new");
    ASSERT_TRUE(::SetFileAttributesW(WidePath(target).c_str(), FILE_ATTRIBUTE_READONLY));
    const test::HeldFile held(target, FILE_SHARE_READ);
    ASSERT_TRUE(held.Open());

    EXPECT_THROW(FileSystem::Move(temp_ / "source.txt", target, true), IoError);

    EXPECT_NE(::GetFileAttributesW(WidePath(target).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    ::SetFileAttributesW(WidePath(target).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace aw
