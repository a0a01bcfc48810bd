#include <windows.h>

#include "support/ConsoleInterrupt.h"

namespace aw::test {

namespace {

// A console without a window (Wine's without a display) is a console all the
// same: its code page tells.
bool HasConsole() {
    return ::GetConsoleCP() != 0;
}

}  // namespace

// The launcher attaches to its parent's console at its start.
ConsoleInterrupt::ConsoleInterrupt() {
    if (!HasConsole()) {
        // The test's own output stays where it went (AllocConsole may point
        // the standard handles at the new console). Under Wine, a program
        // started from a shell without a terminal gets none: error 5.
        const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
        const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
        own_console_ = ::AllocConsole() != FALSE;
        alloc_error_ = own_console_ ? 0 : ::GetLastError();
        ::SetStdHandle(STD_OUTPUT_HANDLE, output);
        ::SetStdHandle(STD_ERROR_HANDLE, error);
    }
    // This process ignores the event meant for the child.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
}

ConsoleInterrupt::~ConsoleInterrupt() {
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    if (own_console_) {
        ::FreeConsole();
    }
}

std::string ConsoleInterrupt::Send(std::int32_t pid) const {
    if (!own_console_ && !HasConsole()) {
        return "this process has no console to share with the child (AllocConsole: error " +
               std::to_string(alloc_error_) + "); a real console must show the stop";
    }
    // Ctrl+C cannot be aimed at a group; Ctrl+Break can, and the launcher
    // takes both alike.
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid))) {
        return "GenerateConsoleCtrlEvent failed with error " + std::to_string(::GetLastError()) +
               "; a real console must show the stop";
    }
    return "";
}

}  // namespace aw::test
