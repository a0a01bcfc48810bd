/*
 * Checks the Windows side of the console program against the real system: a pipe put in place of
 * the standard output, environment variables, the path of the running program and a Ctrl+C event.
 * The output tests share a fixture that swaps the process-wide standard output handle in SetUp and
 * puts it back in TearDown, so nothing else in the process may rely on that handle while one of
 * them runs.
 */
#include <stdlib.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/Environment.h"
#include "app/InterruptHandler.h"
#include "app/StandardOutput.h"
#include "app/ThisExecutable.h"
#include "support/ProcessProbe.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

// Points the standard output at a pipe for the length of a test.
class StandardOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(::CreatePipe(&read_, &write_, nullptr, 0));
        saved_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
        ASSERT_TRUE(::SetStdHandle(STD_OUTPUT_HANDLE, write_));
    }
    void TearDown() override {
        ::SetStdHandle(STD_OUTPUT_HANDLE, saved_);
        ::CloseHandle(read_);
        ::CloseHandle(write_);
    }
    std::string Written() const {
        // One read of at most 256 bytes. The write end stays open, so the read blocks if nothing
        // was written before.
        std::string text(256, '\0');
        DWORD count = 0;
        ::ReadFile(read_, text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
        text.resize(count);
        return text;
    }

    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
    HANDLE saved_ = nullptr;
};

TEST_F(StandardOutputTest, WritesTheBytesUnchanged) {
    // The lone \n shows that no text-mode translation to \r\n takes place, and the two bytes of
    // the accented letter that no code page conversion does.
    StandardOutput::Write("caf\xC3\xA9\r\nline\n");
    EXPECT_EQ(Written(), "caf\xC3\xA9\r\nline\n");
}

TEST_F(StandardOutputTest, AClosedOutputDropsTheTextQuietly) {
    ::CloseHandle(read_);
    // TearDown must not close the same handle value a second time.
    read_ = nullptr;
    StandardOutput::Write("nowhere\n");
    ::SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    StandardOutput::Write("nowhere either\n");
    SUCCEED();
}

TEST(EnvironmentTest, TakeReadsTheVariableAndRemovesItFromBothCopies) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"AW_TEST_TAKEN", L"1.2.3 \u00FC"));
    ASSERT_EQ(::_wputenv_s(L"AW_TEST_TAKEN", L"1.2.3 \u00FC"), 0);
    EXPECT_EQ(Environment::Take("AW_TEST_TAKEN"), "1.2.3 \xC3\xBC");
    EXPECT_EQ(::GetEnvironmentVariableW(L"AW_TEST_TAKEN", nullptr, 0), 0u);
    EXPECT_EQ(::_wgetenv(L"AW_TEST_TAKEN"), nullptr);
    EXPECT_EQ(Environment::Take("AW_TEST_TAKEN"), std::nullopt);

    // Set through the Win32 call because _wputenv_s removes a variable when it is given an empty
    // value. An empty variable must come back as "", not as nullopt.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"AW_TEST_EMPTY", L""));
    EXPECT_EQ(Environment::Take("AW_TEST_EMPTY"), "");
}

TEST(ThisExecutableTest, IsTheRunningProgramsFile) {
    const std::optional<std::string> path = ThisExecutable::Path();
    ASSERT_TRUE(path);
    EXPECT_EQ(FileSystem::FileName(*path), "aw_app_tests.exe");
    EXPECT_TRUE(FileSystem::FileExists(*path));
}

TEST(InterruptHandlerTest, CtrlCRequestsAStopOfTheRun) {
    std::stop_source run;
    const InterruptHandler handler(run);
    // Group 0 sends the event to the processes that share this console, this one included. Windows
    // runs the handler on a thread of its own, so the stop is waited for below.
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        GTEST_SKIP() << "this process has no console to send Ctrl+C to (error " << ::GetLastError()
                     << "); a real console must show the stop";
    }
    EXPECT_TRUE(test::WaitUntil([&] { return run.stop_requested(); }));
}

}  // namespace
}  // namespace aw
