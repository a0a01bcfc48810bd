#include <windows.h>

#include "support/ProcessProbe.h"
#include "updates/platform/WideText.h"

namespace aw::test {

// A process object lives on while anyone holds a handle on it; one that has
// ended then is what POSIX calls a zombie.
std::optional<char> ProcessState(std::int32_t pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                         static_cast<DWORD>(pid));
    if (process == nullptr) {
        return std::nullopt;
    }
    DWORD code = 0;
    const BOOL read = ::GetExitCodeProcess(process, &code);
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    if (!read) {
        return std::nullopt;
    }
    return running ? 'R' : 'Z';
}

bool Ended(std::int32_t pid) {
    const std::optional<char> state = ProcessState(pid);
    return !state || *state == 'Z';
}

void Kill(std::int32_t pid) {
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (process != nullptr) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
}

std::string OwnExecutable() {
    wchar_t path[32768];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, 32768);
    return WideText::Narrow(std::wstring_view(path, length));
}

}  // namespace aw::test
