#pragma once

#include <functional>
#include <span>
#include <stop_token>
#include <string>

// Changes of files that another program holds open for a moment. Virus
// scanners, the search indexer, backup and sync tools open a file that was
// just written or read, often without sharing its deletion, and until they
// let go Windows refuses to move, replace or delete it, or keeps the name of
// a deleted one. The changes here wait for that within a bound of a few
// seconds. Windows only.
namespace aw::HeldFiles {

// An entry that a change touches: its path for the wide Win32 functions, and
// its path as the caller named it, for messages. With `Folder`, a hold on any
// file inside it is in the way too: Windows refuses to rename a folder while
// a file in it is open.
struct Entry {
    std::wstring Wide;
    std::string Named;
    bool Folder = false;
};

// Whether another program has the entry at `path` open now (an open that
// shares nothing is refused), or the system keeps the name of the deleted
// entry until the program that holds it lets go (its deletion is pending).
// An entry that this user may not open is not held: that refusal is the
// change's own to report.
bool IsHeld(const std::wstring& path);

// Runs `change` until it succeeds, or fails for another reason than a hold of
// one of `entries`, or the bound has passed; the waits between attempts grow.
// `change` returns true on success and leaves the calling thread's last error
// on failure. A sharing or lock violation is a hold, and so is a refused
// access while one of `entries` IsHeld, or a file inside one marked Folder
// (a read-only entry, a folder that the user may not change, fail at once). Returns the last
// result, with the last error of the last attempt. Throws OperationCancelledError when `cancel`
// stops a wait.
bool Retry(std::span<const Entry> entries, const std::function<bool()>& change,
           const std::stop_token& cancel);

// Whether the Win32 error `code` is one that only a hold gives: a sharing or
// lock violation.
bool IsHoldError(unsigned long code) noexcept;

// Throws IoError "<named> is in use: another program holds it open".
[[noreturn]] void ThrowBusy(const std::string& named);

// Throws ThrowBusy's IoError for the held one of `entries` (for a file held
// inside one marked Folder, naming that file) when the failure `code` of a
// change of them (after Retry) came from a hold, naming the first for a hold
// that has ended since; returns otherwise.
void ThrowIfHeld(unsigned long code, std::span<const Entry> entries);

// Waits, within the bound, until the name of the entry deleted just now is
// gone: where another program holds it with delete sharing, Windows keeps the
// name until that program lets go, and nothing new can take it meanwhile.
// Throws ThrowBusy's IoError when it is still held after the bound,
// and OperationCancelledError when `cancel` stops a wait.
void AwaitGone(const Entry& entry, const std::stop_token& cancel);

}  // namespace aw::HeldFiles
