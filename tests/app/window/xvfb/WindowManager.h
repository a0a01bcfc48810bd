#pragma once

#include <optional>
#include <string>

#include "support/ChildProcess.h"

namespace aw::test::window {

// Openbox on an X display, framing the windows there as a desktop's window
// manager does: a title bar with a close button, and a say in where windows
// go. Stopped when the object goes.
class WindowManager {
public:
    // Where the window manager's program is.
    static constexpr const char* kOpenbox = "/usr/bin/openbox";

    // Starts it on `display`, with `home` as its home folder, and waits
    // until it manages the display. Throws std::runtime_error when it does
    // not start.
    WindowManager(const std::string& display, const std::string& home);

private:
    std::optional<ChildProcess> openbox_;
};

}  // namespace aw::test::window
