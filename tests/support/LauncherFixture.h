#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/LauncherCopy.h"
#include "support/TempDir.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {

// A temporary folder holding a copy of the launcher executable in
// "launcher", a home folder "home" for it, and an install folder "root" with
// its client folder. For the app tests, which compile the executable's path
// in as AW_LAUNCHER_EXECUTABLE. The folders are full paths in the system's
// own spelling, as the launcher says them.
class LauncherFixture : public ::testing::Test {
protected:
    TempDir temp_;
    std::string home_ = temp_ / "home";
    std::string launcher_folder_ = FileSystem::FullPath(temp_ / "launcher");
    LauncherCopy launcher_{AW_LAUNCHER_EXECUTABLE, launcher_folder_, home_};
    std::string root_ = FileSystem::FullPath(temp_ / "root");
    std::string client_ = FileSystem::Join(root_, "client");
};

}  // namespace aw::test
