#include "updates/platform/HeldFiles.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "updates/base/Cancellation.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WideText.h"

namespace aw::HeldFiles {

namespace {

using Clock = std::chrono::steady_clock;

// A scanner's look at a fresh file takes a fraction of this; a program that
// holds a file longer is one the player has to close.
constexpr Clock::duration kBound = std::chrono::seconds(4);
constexpr Clock::duration kFirstWait = std::chrono::milliseconds(10);
constexpr Clock::duration kLongestWait = std::chrono::milliseconds(500);

// Runs `attempt` again while it fails and `held`, given the failure's last
// error, sees a hold in the way, until the bound has passed. Returns the last
// result, with the last error of the last attempt.
template <class Attempt, class Held>
bool Repeat(Attempt&& attempt, Held&& held, const std::stop_token& cancel) {
    const Clock::time_point deadline = Clock::now() + kBound;
    Clock::duration wait = kFirstWait;
    for (;;) {
        if (attempt()) {
            return true;
        }
        const DWORD error = ::GetLastError();
        const Clock::time_point now = Clock::now();
        if (now >= deadline || !held(error)) {
            ::SetLastError(error);
            return false;
        }
        if (!SleepFor(std::min(wait, deadline - now), cancel)) {
            throw OperationCancelledError();
        }
        wait = std::min(wait * 2, kLongestWait);
    }
}

// The status of the native call behind this thread's last failure, which
// tells apart what the last error does not: a refused access and a name
// whose deletion is pending are both ERROR_ACCESS_DENIED. 0 where ntdll
// does not say.
LONG LastNtStatus() {
    using Getter = LONG(WINAPI*)();
    static const Getter get = [] {
        const FARPROC address =
            ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus");
        // Through the generic function pointer type, which converts to any other.
        return reinterpret_cast<Getter>(reinterpret_cast<void (*)()>(address));
    }();
    return get != nullptr ? get() : 0;
}

constexpr LONG kDeletePending = static_cast<LONG>(0xC0000056);  // STATUS_DELETE_PENDING

// The first file held inside the folder `folder` (links and junctions in it
// are not gone through), or none.
std::optional<Entry> HeldWithin(const Entry& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW((folder.Wide + L"\\*").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(search, &::FindClose);
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const Entry inner{folder.Wide + L"\\" + name, folder.Named + "\\" + WideText::Narrow(name)};
        if (IsHeld(inner.Wide)) {
            return inner;
        }
        const DWORD attributes = found.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            if (auto held = HeldWithin(inner)) {
                return held;
            }
        }
    } while (::FindNextFileW(search, &found));
    return std::nullopt;
}

// The held one of `entries`, or a file held inside one marked Folder.
std::optional<Entry> FindHeld(std::span<const Entry> entries) {
    for (const Entry& entry : entries) {
        if (IsHeld(entry.Wide)) {
            return entry;
        }
        if (entry.Folder) {
            if (auto held = HeldWithin(entry)) {
                return held;
            }
        }
    }
    return std::nullopt;
}

bool IsGone(const std::wstring& path) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

bool IsHoldError(unsigned long code) noexcept {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

void ThrowBusy(const std::string& named) {
    throw IoError(named + std::string(FileSystem::kHeldOpen));
}

bool IsHeld(const std::wstring& path) {
    // Any open that reads, writes or may delete the entry, whatever sharing it
    // allows, refuses one that shares nothing. This one reads no data.
    const UniqueHandle probe(
        ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (probe) {
        return false;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
        return true;
    }
    // An entry whose deletion is pending refuses every open with a refused
    // access, as a lack of rights does; only the native status tells them
    // apart.
    return error == ERROR_ACCESS_DENIED && LastNtStatus() == kDeletePending;
}

bool Retry(std::span<const Entry> entries, const std::function<bool()>& change,
           const std::stop_token& cancel) {
    bool looked_again = false;
    const auto held = [&](DWORD error) {
        if (IsHoldError(error)) {
            return true;
        }
        if (error != ERROR_ACCESS_DENIED) {
            return false;
        }
        if (FindHeld(entries)) {
            return true;
        }
        // The hold may have ended between the change and the look: one more
        // attempt tells a refusal from a hold.
        return !std::exchange(looked_again, true);
    };
    return Repeat(change, held, cancel);
}

void ThrowIfHeld(unsigned long code, std::span<const Entry> entries) {
    if (!IsHoldError(code) && code != ERROR_ACCESS_DENIED) {
        return;
    }
    if (const auto held = FindHeld(entries)) {
        ThrowBusy(held->Named);
    }
    // A sharing violation is a hold even when it has ended since.
    if (IsHoldError(code) && !entries.empty()) {
        ThrowBusy(entries.front().Named);
    }
}

void AwaitGone(const Entry& entry, const std::stop_token& cancel) {
    // A name that stays without a hold is a new entry of someone else's.
    const auto held = [&](DWORD) { return IsHeld(entry.Wide); };
    if (!Repeat([&] { return IsGone(entry.Wide); }, held, cancel) && IsHeld(entry.Wide)) {
        ThrowBusy(entry.Named);
    }
}

}  // namespace aw::HeldFiles
