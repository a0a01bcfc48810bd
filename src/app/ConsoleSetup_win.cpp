#include "app/ConsoleSetup.h"

#include <windows.h>

namespace aw::ConsoleSetup {

namespace {

// The launcher is a GUI program, so that Explorer opens no console window for
// it; such a program starts without standard handles unless its starter handed
// it some (a pipe or a file when the output is redirected), and those stay.
// A missing one becomes the attached console's.
void UseConsoleWhereMissing(DWORD stream, const wchar_t* device) noexcept {
    const HANDLE current = ::GetStdHandle(stream);
    if (current != nullptr && current != INVALID_HANDLE_VALUE) {
        return;
    }
    const HANDLE console = ::CreateFileW(device, GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        ::SetStdHandle(stream, console);
    }
}

}  // namespace

void AttachToParent() noexcept {
    // Fails when there is no parent console or one is attached already;
    // either way the lines go where they can.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    UseConsoleWhereMissing(STD_INPUT_HANDLE, L"CONIN$");
    UseConsoleWhereMissing(STD_OUTPUT_HANDLE, L"CONOUT$");
    UseConsoleWhereMissing(STD_ERROR_HANDLE, L"CONOUT$");
}

// WriteFile on a pipe without a reader fails with ERROR_NO_DATA; nothing ends
// the process.
void SurviveClosedOutput() noexcept {}

}  // namespace aw::ConsoleSetup
