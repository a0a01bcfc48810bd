#include <windows.h>

#include <new>

#include "updates/base/Errors.h"
#include "updates/platform/MappedFile.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WindowsError.h"

namespace aw {

MappedFile MappedFile::OpenRead(const std::string& path) {
    const std::wstring wide = WidePath(path);
    const UniqueHandle file(::CreateFileW(wide.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        WindowsError::ThrowForPath(::GetLastError(), wide, path);
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size)) {
        WindowsError::ThrowLast(path);
    }
    if (size.QuadPart == 0) {
        return MappedFile(nullptr, 0);
    }
    const UniqueHandle mapping(
        ::CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) {
        WindowsError::ThrowLast(path);
    }
    const void* data = ::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
    if (data == nullptr) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_COMMITMENT_LIMIT) {
            throw std::bad_alloc();
        }
        WindowsError::Throw(error, path);
    }
    return MappedFile(static_cast<const std::byte*>(data), static_cast<std::size_t>(size.QuadPart));
}

void MappedFile::Release() const noexcept {
    if (data_ != nullptr) {
        // Unlocking pages that were never locked takes them out of the
        // process's working set; the call then reports ERROR_NOT_LOCKED.
        ::VirtualUnlock(const_cast<std::byte*>(data_), size_);
    }
}

void MappedFile::Unmap() noexcept {
    if (data_ != nullptr) {
        ::UnmapViewOfFile(data_);
        data_ = nullptr;
        size_ = 0;
    }
}

}  // namespace aw
