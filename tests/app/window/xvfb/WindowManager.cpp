#include "WindowManager.h"

#include <stdexcept>

#include "XDisplay.h"
#include "support/ProcessProbe.h"

namespace aw::test::window {

WindowManager::WindowManager(const std::string& display, const std::string& home) {
    ProcessStartInfo start;
    start.Executable = kOpenbox;
    // No session manager: openbox would wait for one.
    start.Arguments = {"--sm-disable"};
    start.Variables = {{"DISPLAY", display}, {"HOME", home}};
    start.NewProcessGroup = true;
    // Its notices (no menu file on this machine) only crowd the output.
    start.CaptureOutput = true;
    start.CaptureLimit = 65536;
    openbox_.emplace(Process::Start(std::move(start)));
    const XDisplay screen(display);
    if (!WaitUntil([&screen] { return screen.HasWindowManager(); })) {
        throw std::runtime_error("openbox did not start on " + display);
    }
}

}  // namespace aw::test::window
