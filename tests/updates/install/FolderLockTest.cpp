/*
 * Checks that a client folder can be held by one launcher at a time, within a process and between
 * processes. FolderLock::Take either returns a lock or throws, and the lock lasts until Dispose or
 * the death of its process. For the tests between processes a child program takes the lock and
 * writes the outcome to a report file, which the test waits for before it relies on that outcome.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "support/ExpectThrows.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {
namespace {

class FolderLockTest : public ::testing::Test {
protected:
    // Expects both the type and the exact message, so that a different failure to take the lock
    // does not pass for a folder in use.
    void ExpectRefused() const {
        ExpectThrows<FolderHeldException>([&] { FolderLock::Take(client_); },
                                          client_ + ": another launcher is updating this folder");
    }

    // The engine child taking the lock of the client folder.
    Process StartHolder() const {
        // The child gets its orders through environment variables: what to do, on which folder,
        // and where to write its report.
        ProcessStartInfo info;
        info.Executable = TestPrograms::kEngineChild;
        info.Variables = {{"AW_TEST_ENGINE_OPERATION", "lock"},
                          {"AW_TEST_ENGINE_FOLDER", client_},
                          {"AW_TEST_ENGINE_REPORT", report_}};
        return Process::Start(info);
    }

    // What the child reported; fails after 30 s without a report.
    std::string Report() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The report file appearing is the signal that the child has got as far as trying the
        // lock.
        while (!FileSystem::FileExists(report_)) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "no report from the child";
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ReadText(report_);
    }

    // Has to stay above the two paths: members are initialised in the order they are declared, and
    // both are built from it.
    TempDir temp_;
    const std::string client_ = temp_ / "games/client";
    const std::string report_ = temp_ / "report";
};

TEST_F(FolderLockTest, TakingCreatesTheFolderAndASecondTakeIsRefusedUntilDispose) {
    FolderLock lock = FolderLock::Take(client_);
    EXPECT_TRUE(FileSystem::FileExists(client_ + "/.aw/lock"));
    ExpectRefused();

    lock.Dispose();
    // A second Dispose must do nothing, since a lock may be released by hand and again later.
    lock.Dispose();

    EXPECT_TRUE(FileSystem::FileExists(client_ + "/.aw/lock")) << "the file is never deleted";
    FolderLock again = FolderLock::Take(client_);
    FolderLock moved = std::move(again);
    // After the move the lock belongs to `moved`; disposing of the emptied object must not release
    // it.
    again.Dispose();
    ExpectRefused();
    // Assigning over a held lock has to release the old one, which is why the client folder can be
    // taken on the next line.
    moved = FolderLock::Take(temp_ / "other");
    FolderLock::Take(client_).Dispose();
}

TEST_F(FolderLockTest, AnotherProcessIsKeptOutWhileTheLockIsHeld) {
    const FolderLock lock = FolderLock::Take(client_);
    ChildProcess child(StartHolder());

    EXPECT_TRUE(child->WaitForExit());
    // The child reports a refusal with exit code 2 and writes the message of the exception as its
    // report.
    EXPECT_EQ(child->ExitCode(), 2);
    EXPECT_EQ(Report(), client_ + ": another launcher is updating this folder");
}

TEST_F(FolderLockTest, AHolderThatDiedKeepsNobodyOut) {
    ChildProcess child(StartHolder());
    // Waiting for "held" rules out a race in which this process takes the lock before the child
    // does.
    ASSERT_EQ(Report(), "held");
    ExpectRefused();

    // Killed, the child has no chance to clean up. The lock must therefore end with its process
    // and not hang on the lock file being there.
    child->KillTree();
    ASSERT_TRUE(child->WaitForExit());

    FolderLock::Take(client_).Dispose();
}

TEST_F(FolderLockTest, OtherFailuresPassUnchanged) {
    // A folder in the place of the lock file makes opening it fail for a reason other than a
    // second holder.
    FileSystem::CreateDirectories(client_ + "/.aw/lock");
    // A lock file that cannot be opened is no other launcher.
    EXPECT_THROW(FolderLock::Take(client_), IoError);
}

TEST_F(FolderLockTest, AFileWhereAFolderBelongsIsNamedAsOne) {
    // An install folder given as the path of a file, or one below it.
    const std::string file = FileSystem::Parent(client_);
    FileSystem::CreateDirectories(FileSystem::Parent(file));
    FileSystem::WriteAllBytes(file, AsBytes("a file"));
    // The file is the direct parent of the first path and two levels above the second; both
    // messages have to name the file itself, not the folder asked for.
    for (const std::string& folder : {client_, FileSystem::Join(client_, "deeper")}) {
        ExpectThrows<IoError>([&] { FolderLock::Take(folder); },
                              file + " is a file, not a folder; choose a folder for the game");
    }
    // The refusal must leave the player's file as it was.
    EXPECT_EQ(ReadText(file), "a file");
}

}  // namespace
}  // namespace aw::test
