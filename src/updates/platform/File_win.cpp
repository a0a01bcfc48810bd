#include "updates/platform/File.h"

#include <fcntl.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "updates/platform/HeldFiles.h"
#include "updates/platform/OwnerOnlySecurity.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WindowsError.h"

namespace aw {

namespace {

HANDLE Native(std::intptr_t handle) noexcept {
    return reinterpret_cast<HANDLE>(handle);
}

// One call of ReadFile or WriteFile moves at most this many bytes.
constexpr DWORD kChunk = 1u << 30;

}  // namespace

File File::Open(const std::string& path, int flags, FileAccess file_access, LastLink link,
                const std::stop_token& cancel) {
    const int access_mode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    DWORD access = access_mode == O_RDONLY   ? GENERIC_READ
                   : access_mode == O_WRONLY ? GENERIC_WRITE
                                             : GENERIC_READ | GENERIC_WRITE;
    if ((flags & O_APPEND) != 0) {
        // Without FILE_WRITE_DATA every write goes to the end, as with O_APPEND.
        access = (access & ~GENERIC_WRITE) | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    }
    const bool exclusive = (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
    // CREATE_NEW fails on any name that exists, a reparse point included.
    const DWORD disposition = (flags & O_CREAT) == 0   ? OPEN_EXISTING
                              : exclusive              ? CREATE_NEW
                              : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS
                                                       : OPEN_ALWAYS;
    // A reparse point at the name is opened itself, then refused below.
    const DWORD attributes =
        FILE_ATTRIBUTE_NORMAL | (link == LastLink::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    std::optional<OwnerOnlySecurity> owner_only;
    if (file_access == FileAccess::OwnerOnly && (flags & O_CREAT) != 0) {
        owner_only.emplace(path);
        // A file that was there already gets the access list through its handle.
        access |= exclusive ? 0 : WRITE_DAC;
    }
    const HeldFiles::Entry entry{WidePath(path), path};
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Shared as a POSIX file is: others may read and write it, and rename or
    // delete it (a running client's files are moved aside while open).
    const auto open = [&] {
        handle = ::CreateFileW(
            entry.Wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            owner_only ? static_cast<SECURITY_ATTRIBUTES*>(owner_only->Attributes()) : nullptr,
            disposition, attributes, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    };
    // An exclusive create may meet a deleted name that another program's
    // hold keeps.
    if (!(exclusive ? HeldFiles::Retry({&entry, 1}, open, cancel) : open())) {
        const DWORD error = ::GetLastError();
        if (exclusive && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
            RefuseExisting(path);
        }
        if (exclusive) {
            HeldFiles::ThrowIfHeld(error, {&entry, 1});
        }
        WindowsError::ThrowForPath(error, entry.Wide, path);
    }
    // CREATE_ALWAYS and OPEN_ALWAYS say so when the file was there.
    const bool existed = !exclusive && ::GetLastError() == ERROR_ALREADY_EXISTS;
    File file(path, reinterpret_cast<std::intptr_t>(handle));
    if (link == LastLink::Refuse) {
        BY_HANDLE_FILE_INFORMATION information{};
        if (!::GetFileInformationByHandle(handle, &information)) {
            WindowsError::ThrowLast(path);
        }
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            RefuseLink(path);
        }
    }
    if (owner_only && existed) {
        owner_only->ApplyTo(handle, path);
    }
    return file;
}

File::File(File&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) {
            ::CloseHandle(Native(handle_));
        }
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() {
    if (handle_ != -1) {
        ::CloseHandle(Native(handle_));
    }
}

std::size_t File::Read(std::span<std::byte> buffer) {
    DWORD count = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kChunk));
    if (!::ReadFile(Native(handle_), buffer.data(), wanted, &count, nullptr)) {
        WindowsError::ThrowLast(path_);
    }
    return count;
}

void File::Write(std::span<const std::byte> data) {
    while (!data.empty()) {
        DWORD count = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), kChunk));
        if (!::WriteFile(Native(handle_), data.data(), chunk, &count, nullptr)) {
            WindowsError::ThrowLast(path_);
        }
        data = data.subspan(count);
    }
}

void File::Sync() {
    if (::FlushFileBuffers(Native(handle_))) {
        return;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED) {
        WindowsError::Throw(error, path_);
    }
    // FlushFileBuffers wants a handle that may write; the cached data of the
    // file is the same through a second one. Another program that reads the
    // file without sharing writes refuses it for as long. This handle of
    // ours would look like such a hold, so only the violations count as one.
    UniqueHandle writable;
    const auto reopen = [&] {
        writable.Reset(::ReOpenFile(Native(handle_), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
        return static_cast<bool>(writable);
    };
    if (!HeldFiles::Retry({}, reopen, {})) {
        const DWORD reopen_error = ::GetLastError();
        if (HeldFiles::IsHoldError(reopen_error)) {
            HeldFiles::ThrowBusy(path_);
        }
        WindowsError::Throw(reopen_error, path_);
    }
    if (!::FlushFileBuffers(writable.Get())) {
        WindowsError::ThrowLast(path_);
    }
}

std::int64_t File::Length() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Native(handle_), &size)) {
        WindowsError::ThrowLast(path_);
    }
    return size.QuadPart;
}

// Windows takes the hint only when a file is opened; its cache manager sees a
// sequential reader by itself and reads ahead.
void File::AdviseSequential() noexcept {}

void File::Close() {
    const std::intptr_t handle = std::exchange(handle_, -1);
    if (handle != -1 && !::CloseHandle(Native(handle))) {
        WindowsError::ThrowLast(path_);
    }
}

}  // namespace aw
