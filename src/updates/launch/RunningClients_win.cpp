#include "updates/launch/RunningClients.h"

// psapi.h needs the types of windows.h ahead of it.
#include <windows.h>

#include <psapi.h>

#include <optional>

#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"

namespace aw::RunningClients {

namespace {

// Every process id of the machine, in the order the system gives them.
std::vector<DWORD> ProcessIds() {
    std::vector<DWORD> ids(1024);
    for (;;) {
        DWORD used = 0;
        const auto capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        if (!::EnumProcesses(ids.data(), capacity, &used)) {
            WindowsError::ThrowLast("EnumProcesses");
        }
        // A full buffer may have cut the list short.
        if (used < capacity) {
            ids.resize(used / sizeof(DWORD));
            return ids;
        }
        ids.resize(ids.size() * 2);
    }
}

// The Win32 path of the process's image, or none when the process cannot be
// opened (another user's, gone) or its path does not fit 1024 characters.
std::optional<std::string> ImagePath(DWORD pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return std::nullopt;
    }
    wchar_t buffer[1024];
    DWORD size = 1024;
    const BOOL read = ::QueryFullProcessImageNameW(process, 0, buffer, &size);
    ::CloseHandle(process);
    if (!read) {
        return std::nullopt;
    }
    return WideText::Narrow(std::wstring_view(buffer, size));
}

}  // namespace

std::vector<Client> All() {
    std::vector<Client> clients;
    for (const DWORD pid : ProcessIds()) {
        if (std::optional<std::string> path = ImagePath(pid)) {
            clients.push_back(Client{static_cast<std::int32_t>(pid), std::move(*path)});
        }
    }
    return clients;
}

}  // namespace aw::RunningClients
