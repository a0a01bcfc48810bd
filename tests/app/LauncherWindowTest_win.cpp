// The window mode on a machine that can create no window (Wine without a
// display): the launcher says so and ends with 1, instead of running on with
// nothing to see or close.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/FileText.h"
#include "support/LauncherFixture.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

// Whether this process can create a top-level window now.
bool WindowsCanBeCreated() {
    // A window of the system's own static class needs no class of ours.
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"check", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16,
                                          nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        return false;
    }
    ::DestroyWindow(window);
    return true;
}

class LauncherWindowTest : public test::LauncherFixture {};

TEST_F(LauncherWindowTest, AWindowTheSystemRefusesEndsTheRunWithOneAndSaysSo) {
    if (WindowsCanBeCreated()) {
        GTEST_SKIP() << "this machine creates windows; only one that cannot (Wine without a "
                        "display) shows the refusal";
    }
    // Nothing starts before the window's first frame: the address is never
    // asked.
    const test::LauncherResult result =
        launcher_.Run({"--window", "--root", root_, "--url", "http://127.0.0.1:9/"});
    if (result.Error.find("this launcher build has no window") != std::string::npos) {
        GTEST_SKIP() << "this launcher build has no window";
    }
    const std::string refused = "the window could not be opened: the system refused to create it";
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Error.find(refused), std::string::npos) << result.Error;
    EXPECT_NE(test::ReadText(FileSystem::Join(launcher_folder_, "launcher.log")).find(refused),
              std::string::npos);
    EXPECT_FALSE(FileSystem::DirectoryExists(client_));
}

}  // namespace
}  // namespace aw
