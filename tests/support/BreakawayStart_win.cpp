/*
 * Starts the program through CreateProcessW directly, to pass the breakaway flag, and returns its
 * process id.
 */
#include "support/BreakawayStart.h"

#include <windows.h>

#include "updates/platform/FileSystem.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"

namespace aw::test {

std::int32_t StartBreakingAway(const std::string& executable) {
    const std::string full = FileSystem::FullPath(executable);
    const std::wstring application = WideText::Wide(full);
    // Quoted so that a path with spaces stays one argument; kept in a non-const string because
    // CreateProcessW may write to its command line.
    std::wstring command_line = L"\"" + application + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                          CREATE_BREAKAWAY_FROM_JOB | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &started)) {
        WindowsError::ThrowLast(full);
    }
    // Owning both handles closes them on return, which leaves the child running.
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    return static_cast<std::int32_t>(started.dwProcessId);
}

}  // namespace aw::test
