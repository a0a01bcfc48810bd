// The widget tests: the window and its look on Qt's offscreen platform.
#include <gtest/gtest.h>

#include "WindowTesting.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::unique_ptr<QApplication> app = aw::test::window::StartApp("offscreen");
    return RUN_ALL_TESTS();
}
