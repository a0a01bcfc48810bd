#include <windows.h>

#include "support/ConsoleInterrupt.h"

namespace aw::test::ConsoleInterrupt {

std::string Send(std::int32_t pid) {
    // Ctrl+C cannot be aimed at a group; Ctrl+Break can, and the launcher
    // takes both alike.
    if (::GetConsoleWindow() == nullptr) {
        return "this process has no console to share Ctrl+Break with the child; a real console "
               "must show the stop";
    }
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid))) {
        return "GenerateConsoleCtrlEvent failed with error " + std::to_string(::GetLastError()) +
               "; a real console must show the stop";
    }
    return "";
}

}  // namespace aw::test::ConsoleInterrupt
