#pragma once

#include <sys/types.h>

#include <string>

namespace aw::test {

// A virtual X display for tests of real windows: an Xvfb server of its own on
// a free display number, with one screen of the given size at 24 bits,
// reachable only through its local socket. Stopped when the object goes.
class XvfbServer {
public:
    // Starts the server and waits until it takes connections. Throws
    // std::runtime_error when it cannot start.
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The display's name for DISPLAY (":12").
    const std::string& Display() const noexcept { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace aw::test
