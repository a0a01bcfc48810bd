#include "updates/platform/HeldFiles.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "updates/base/Cancellation.h"
#include "updates/base/Errors.h"
#include "updates/platform/UniqueHandle.h"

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
    throw IoError(named + " is in use: another program holds it open");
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
    // An entry whose deletion is pending refuses every open, even one for its
    // attributes, which a mere lack of rights allows.
    return error == ERROR_ACCESS_DENIED &&
           ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           ::GetLastError() == ERROR_ACCESS_DENIED;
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
        if (std::ranges::any_of(entries, [](const Entry& entry) { return IsHeld(entry.Wide); })) {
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
    for (const Entry& entry : entries) {
        if (IsHeld(entry.Wide)) {
            ThrowBusy(entry.Named);
        }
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
