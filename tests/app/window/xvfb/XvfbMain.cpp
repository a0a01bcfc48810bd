// The tests of real windows: an X display of their own (Xvfb) that the Qt
// application of this process and the launchers it starts draw on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "WindowTesting.h"
#include "support/XvfbServer.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const aw::test::XvfbServer display(1280, 800);
    ::setenv("DISPLAY", display.Display().c_str(), 1);
    const std::unique_ptr<QApplication> app = aw::test::window::StartApp("xcb");
    return RUN_ALL_TESTS();
}
