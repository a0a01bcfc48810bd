#include "updates/launch/RunningClients.h"

// psapi.h needs the types of windows.h ahead of it.
#include <windows.h>

#include <psapi.h>

#include <optional>
#include <string>

#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"

namespace aw::RunningClients {

namespace {

// The longest path Windows has, with its terminating NUL.
constexpr std::size_t kLongestPath = 32768;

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
// opened (another user's, gone) or read. A client in a deep folder has a path
// longer than the first buffer; unseen, it would be updated under its feet.
std::optional<std::string> ImagePath(DWORD pid) {
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) {
        return std::nullopt;
    }
    std::wstring path(1024, L'\0');
    for (;;) {
        auto size = static_cast<DWORD>(path.size());
        if (::QueryFullProcessImageNameW(process.Get(), 0, path.data(), &size)) {
            path.resize(size);
            return WideText::Narrow(path);
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= kLongestPath) {
            return std::nullopt;
        }
        path.resize(kLongestPath);
    }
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
