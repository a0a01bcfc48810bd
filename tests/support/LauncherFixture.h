#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/LauncherCopy.h"
#include "support/TempDir.h"

namespace aw::test {

// A temporary folder holding a copy of the launcher executable in
// "launcher", a home folder "home" for it, and an install folder "root" with
// its client folder. For the app tests, which compile the executable's path
// in as AW_LAUNCHER_EXECUTABLE.
class LauncherFixture : public ::testing::Test {
protected:
    TempDir temp_;
    std::string home_ = temp_ / "home";
    LauncherCopy launcher_{AW_LAUNCHER_EXECUTABLE, temp_ / "launcher", home_};
    std::string root_ = temp_ / "root";
    std::string client_ = root_ + "/client";
};

}  // namespace aw::test
