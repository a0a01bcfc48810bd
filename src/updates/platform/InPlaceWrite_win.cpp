/*
 * Rewrites a file through a single handle that shares nothing, so while it is open no other
 * program can open the file to read or write it. A failed open, a hold by another program
 * included, returns false like a failed check; later failures throw.
 */
#include <windows.h>

#include "updates/platform/InPlaceWrite.h"
#include "updates/platform/OwnerOnlySecurity.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WindowsError.h"

namespace aw {

bool OverwriteSameLength(const std::string& path, std::span<const std::byte> data) {
    const std::wstring wide = WidePath(path);
    // A reparse point is opened as itself, and then refused below.
    const UniqueHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // A high half of 0 keeps the length below 4 GiB, so the casts of data.size() to DWORD further
    // down lose nothing.
    if (!::GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info.nFileSizeHigh != 0 || info.nFileSizeLow != data.size()) {
        return false;
    }
    // Comes before the write, so the new bytes are never in the file under its old access list;
    // needs the WRITE_DAC right asked for above.
    OwnerOnlySecurity(path).ApplyTo(file.Get(), path);
    DWORD written = 0;
    if (!::WriteFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) ||
        written != data.size()) {
        WindowsError::ThrowLast(path);
    }
    if (!::FlushFileBuffers(file.Get())) {
        WindowsError::ThrowLast(path);
    }
    return true;
}

}  // namespace aw
