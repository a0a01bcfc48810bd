#include "app/InterruptHandler.h"

#include <windows.h>

#include <mutex>
#include <optional>

#include "updates/platform/WindowsError.h"

namespace aw {

namespace {

// The system calls the handler on a thread of its own, which may still be
// inside it while the run ends; it works on a copy, which keeps the run's stop
// state alive.
std::mutex interrupted_run_mutex;
std::optional<std::stop_source> interrupted_run;

void SetInterruptedRun(std::optional<std::stop_source> run) {
    std::lock_guard lock(interrupted_run_mutex);
    interrupted_run = std::move(run);
}

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    std::optional<std::stop_source> run;
    {
        std::lock_guard lock(interrupted_run_mutex);
        run = interrupted_run;
    }
    if (run) {
        run->request_stop();
    }
    return TRUE;
}

}  // namespace

// The run lives in interrupted_run above, where the handler reaches it.
struct InterruptHandler::State {};

InterruptHandler::InterruptHandler(std::stop_source run) {
    SetInterruptedRun(std::move(run));
    if (!::SetConsoleCtrlHandler(OnControl, TRUE)) {
        SetInterruptedRun(std::nullopt);
        WindowsError::ThrowLast("SetConsoleCtrlHandler");
    }
}

InterruptHandler::~InterruptHandler() {
    ::SetConsoleCtrlHandler(OnControl, FALSE);
    SetInterruptedRun(std::nullopt);
}

}  // namespace aw
