#include "app/InterruptHandler.h"

#include <windows.h>

#include <atomic>

#include "updates/Errors.h"

namespace aw {

namespace {

std::atomic<std::stop_source*> interrupted_run{nullptr};

// The system calls it on a thread of its own, where a stop request is safe.
BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (std::stop_source* run = interrupted_run.load()) {
        run->request_stop();
    }
    return TRUE;
}

}  // namespace

struct InterruptHandler::State {
    std::stop_source run;
};

InterruptHandler::InterruptHandler(std::stop_source run) : state_(std::make_unique<State>()) {
    state_->run = std::move(run);
    interrupted_run.store(&state_->run);
    if (!::SetConsoleCtrlHandler(OnControl, TRUE)) {
        interrupted_run.store(nullptr);
        ThrowSystemError(
            std::error_code(static_cast<int>(::GetLastError()), std::system_category()),
            "SetConsoleCtrlHandler");
    }
}

InterruptHandler::~InterruptHandler() {
    ::SetConsoleCtrlHandler(OnControl, FALSE);
    interrupted_run.store(nullptr);
}

}  // namespace aw
