/*
 * Drives ClientLauncher with a fake client that is steered by environment variables and writes
 * down what it was started with. The tests start it, wait for its end and compare that report with
 * the token file in the client folder. The watch tests instead hand the running process to
 * WatchAsync, which returns at the client's exit, returns at the end of the window, or throws on
 * cancellation. All starts of one test share the same report path and token path, so a test reads
 * both before starting again if it needs the earlier values.
 */
#include "updates/launch/ClientLauncher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/ChildProcess.h"
#include "support/FileModes.h"
#include "support/FileText.h"
#include "support/ProcessProbe.h"
#include "support/ProgramReport.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "support/Throws.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
namespace FileModes = test::FileModes;
using test::ProgramReport;
using test::ScopedVariable;

// Only the exact text "win-x64" gives the .exe name. A capital letter, a trailing blank and an
// empty string all get the other name, so there is no trimming, no case folding and no error for
// an unknown platform.
TEST(ClientLauncherNamesTest, ExecutableNameFollowsThePlatformExactly) {
    const std::pair<const char*, const char*> cases[] = {
        {"win-x64", "Ashfen.exe"},    {"linux-x64", "ashfenwarden"}, {"Win-x64", "ashfenwarden"},
        {"win-x64 ", "ashfenwarden"}, {"", "ashfenwarden"},
    };
    for (const auto& [platform, name] : cases) {
        EXPECT_EQ(ClientLauncher::ExecutableName(platform), name) << platform;
    }
}

// The folder keeps the spelling it was given and gets a separator only if it lacks one:
// "/games/client/" is followed by ".aw/launch", not by a second slash.
TEST(ClientLauncherNamesTest, TokenPathIsLaunchInsideTheStateFolder) {
    EXPECT_EQ(ClientLauncher::TokenPath("/games/client"),
              "/games/client" + test::NativePath("/.aw/launch"));
    EXPECT_EQ(ClientLauncher::TokenPath("/games/client/"),
              "/games/client/" + test::NativePath(".aw/launch"));
}

// A client folder holding the fake client, whose orders come from this
// process's environment because a client gets no arguments.
class ClientLauncherTest : public ::testing::Test {
protected:
    // The program is stored under its linux-x64 name on whatever system the test runs, which is
    // why Start() below asks for that platform too.
    ClientLauncherTest() {
        test::CopyProgram(test::TestPrograms::kFakeClient,
                          FileSystem::Join(folder_, ClientLauncher::ExecutableName("linux-x64")));
    }

    ChildProcess Start() { return ChildProcess(ClientLauncher::Start(folder_, "linux-x64")); }

    std::string Token() const { return test::ReadText(ClientLauncher::TokenPath(folder_)); }

    test::TempDir temp_;
    std::string folder_ = temp_ / "client";
    std::string report_ = temp_ / "report";
    ScopedVariable report_variable_{"AW_TEST_CLIENT_REPORT", report_};
    ScopedVariable wait_{"AW_TEST_CLIENT_WAIT_MS", "0"};
    ScopedVariable exit_{"AW_TEST_CLIENT_EXIT", "0"};
};

TEST_F(ClientLauncherTest, ClientGetsTheTokenOfTheFileInItsFolderInItsOwnGroup) {
    // A value already in this process's environment must be replaced, not joined by a second one:
    // the report is expected to list exactly one AW_LAUNCH, the token.
    const ScopedVariable inherited("AW_LAUNCH", "inherited-token");
    ChildProcess client = Start();
    ASSERT_TRUE(client->WaitForExit());

    const std::string token = Token();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    const ProgramReport report = ProgramReport::Read(report_);
    EXPECT_EQ(report.Values("AW_LAUNCH"), std::vector<std::string>{token});
    // Compared in canonical form because the temporary folder may be reached through a link, while
    // a process sees its resolved working folder.
    EXPECT_EQ(report.WorkingFolder, std::filesystem::canonical(folder_));
    EXPECT_TRUE(report.Arguments.empty());
    // Windows has no process groups to ask about.
    if (BuildSettings::Platform != "win-x64") {
        // A group number equal to the client's own pid means that the client leads a group of its
        // own instead of sharing the launcher's.
        EXPECT_EQ(report.ProcessGroup, report.Pid);
    }
}

TEST_F(ClientLauncherTest, EveryStartMakesANewToken) {
    ChildProcess first = Start();
    ASSERT_TRUE(first->WaitForExit());
    const std::string first_token = Token();
    // Read before the second start, whose client reports to the same path.
    EXPECT_EQ(ProgramReport::Read(report_).Value("AW_LAUNCH"), first_token);

    ChildProcess second = Start();
    ASSERT_TRUE(second->WaitForExit());
    EXPECT_NE(Token(), first_token);
    EXPECT_EQ(ProgramReport::Read(report_).Value("AW_LAUNCH"), Token());
}

TEST_F(ClientLauncherTest, TheTokenFileIsItsOwnersAlone) {
    const std::string token = ClientLauncher::TokenPath(folder_);
    FileSystem::CreateDirectories(FileSystem::Parent(token));
    // Left by an earlier launcher, open to all.
    for (const std::string& path : {token, token + ".new"}) {
        FileSystem::WriteAllBytes(path, AsBytes("old"));
        FileModes::OpenToAll(path);
    }

    ChildProcess client = Start();
    ASSERT_TRUE(client->WaitForExit());

    if (const std::optional<unsigned> bits = FileModes::PermissionBits(token)) {
        EXPECT_EQ(*bits, 0600u);
    }
    EXPECT_NE(Token(), "old");
}

TEST_F(ClientLauncherTest, MissingClientFailsWithItsErrorKindAfterTheTokenIsWritten) {
    const std::pair<const char*, const char*> cases[] = {{"linux-x64", "ashfenwarden"},
                                                         {"win-x64", "Ashfen.exe"}};
    // The fixture copied the linux-x64 name alone, so with this file gone neither platform finds
    // its program.
    FileSystem::RemoveFile(FileSystem::Join(folder_, "ashfenwarden"));
    for (const auto& [platform, name] : cases) {
        // Cleared for each case so that the token checked at the end was written by this failed
        // start and not by the one before.
        FileSystem::RemoveTree(FileSystem::Join(folder_, ".aw"));
        EXPECT_EQ(test::ThrownMessage<FileNotFoundError>(
                      [&] { (void)ClientLauncher::Start(folder_, platform); }),
                  FileSystem::Join(test::NativePath(folder_), name) + ": " +
                      std::string(test::kMissingFileText));
        EXPECT_EQ(Token().size(), 32u) << platform;
    }
}

// The 60 s window is far longer than a client that waits 0 ms needs, so the watch ends through the
// exit. Code 0 is an early exit but no crash, and code 1 is both. The "killed" client counts as
// crashed on POSIX although ExitCode is empty, because Signal holds 15; on Windows the code is 3
// and Signal is empty.
TEST_F(ClientLauncherTest, ExitWithinTheWindowIsAnEarlyExitThatCrashedUnlessItsCodeIsZero) {
    struct Case {
        const char* exit;
        std::optional<std::int32_t> code;
        bool crashed;
        std::optional<std::int32_t> signal = std::nullopt;
    };
    // A signal ends the killed one on POSIX, with no exit code; Windows' C
    // runtime ends a raised SIGTERM with the code 3.
    const bool windows = BuildSettings::Platform == "win-x64";
    const std::optional<std::int32_t> killed =
        windows ? std::optional<std::int32_t>(3) : std::nullopt;
    const std::optional<std::int32_t> sigterm =
        windows ? std::nullopt : std::optional<std::int32_t>(15);
    const Case cases[] = {{"0", 0, false}, {"1", 1, true}, {"killed", killed, true, sigterm}};
    for (const Case& one : cases) {
        const ScopedVariable exit_code("AW_TEST_CLIENT_EXIT", one.exit);
        ChildProcess client = Start();
        const LaunchWatch watch = ClientLauncher::WatchAsync(*client, 60s, {});
        EXPECT_EQ(watch.Pid, client->Pid());
        EXPECT_TRUE(watch.ExitedEarly) << one.exit;
        EXPECT_EQ(watch.ExitCode, one.code) << one.exit;
        EXPECT_EQ(watch.Crashed(), one.crashed) << one.exit;
        EXPECT_EQ(watch.Signal, one.signal) << one.exit;
        EXPECT_LT(watch.Ran, 60s);
    }
}

TEST_F(ClientLauncherTest, ClientStillRunningWhenTheWindowEndsIsLeftRunning) {
    // Replaces the fixture's "0" for this test: a client that runs for 60 s is sure to outlast the
    // 50 ms window.
    const ScopedVariable wait("AW_TEST_CLIENT_WAIT_MS", "60000");
    ChildProcess client = Start();
    const LaunchWatch watch = ClientLauncher::WatchAsync(*client, 50ms, {});
    EXPECT_FALSE(watch.ExitedEarly);
    EXPECT_EQ(watch.ExitCode, std::nullopt);
    EXPECT_FALSE(watch.Crashed());
    EXPECT_GE(watch.Ran, 50ms);
    EXPECT_FALSE(test::Ended(client->Pid()));
}

TEST_F(ClientLauncherTest, ClientThatEndedBeforeTheWatchIsAnEarlyExit) {
    const ScopedVariable exit_code("AW_TEST_CLIENT_EXIT", "3");
    ChildProcess client = Start();
    // The exit has to lie before the watch begins, so this waits for it by pid and leaves the exit
    // code 3 for the watch to pick up.
    ASSERT_TRUE(test::WaitUntil([&] { return test::Ended(client->Pid()); }));
    // Even a window that is over at once does not hide an exit that happened.
    const LaunchWatch watch = ClientLauncher::WatchAsync(*client, 0s, {});
    EXPECT_TRUE(watch.ExitedEarly);
    EXPECT_EQ(watch.ExitCode, 3);
    EXPECT_TRUE(watch.Crashed());
}

TEST_F(ClientLauncherTest, CallersCancellationEndsTheWatchWithoutAResult) {
    const ScopedVariable wait("AW_TEST_CLIENT_WAIT_MS", "60000");
    ChildProcess client = Start();
    std::stop_source cancel;
    // Declared after the stop source, so the thread is joined before the source it refers to is
    // destroyed.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(20ms);
        cancel.request_stop();
    });
    // The stop comes after about 20 ms, far inside the 60 s window. Once this call has thrown, the
    // token is already stopped, which is what the zero-length watch below relies on.
    EXPECT_THROW(ClientLauncher::WatchAsync(*client, 60s, cancel.get_token()),
                 OperationCancelledError);
    // Cancelled while the window is over too: still the cancellation.
    EXPECT_THROW(ClientLauncher::WatchAsync(*client, 0s, cancel.get_token()),
                 OperationCancelledError);
    // Cancelling ends the watch alone; the client itself goes on running.
    EXPECT_FALSE(test::Ended(client->Pid()));
}

}  // namespace
}  // namespace aw
