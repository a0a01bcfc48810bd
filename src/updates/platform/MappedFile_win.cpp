/*
 * Maps whole files into memory on Windows: an existing one for reading, or a new one of a given
 * size for writing. Either way the file is opened, its size settled, and Map returns the view's
 * address. The file and mapping handles close on return, since a view keeps its mapping alive by
 * itself. An empty file is a null pointer with size 0, which Release and Unmap skip.
 */
#include <windows.h>

#include <new>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/MappedFile.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WindowsError.h"

namespace aw {

namespace {

std::byte* Map(void* file, DWORD protection, DWORD access, const std::string& path) {
    // Two zero size halves mean the file's current length, so it must already have its final size;
    // Windows refuses to map an empty file.
    const UniqueHandle mapping(::CreateFileMappingW(file, nullptr, protection, 0, 0, nullptr));
    if (!mapping) {
        WindowsError::ThrowLast(path);
    }
    void* data = ::MapViewOfFile(mapping.Get(), access, 0, 0, 0);
    if (data == nullptr) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_COMMITMENT_LIMIT) {
            throw std::bad_alloc();
        }
        WindowsError::Throw(error, path);
    }
    return static_cast<std::byte*>(data);
}

}  // namespace

MappedFile MappedFile::OpenRead(const std::string& path) {
    const std::wstring wide = WidePath(path);
    // Without FILE_SHARE_WRITE the open fails while another handle has write access.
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
    return MappedFile(Map(file.Get(), PAGE_READONLY, FILE_MAP_READ, path),
                      static_cast<std::size_t>(size.QuadPart));
}

MappedFile MappedFile::Create(const std::string& path, std::int64_t size) {
    // CREATE_NEW below fails on an existing name, so the old file goes first; one that reappears
    // in between gives an error instead of being overwritten.
    FileSystem::RemoveFile(path);
    const std::wstring wide = WidePath(path);
    const UniqueHandle file(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        WindowsError::ThrowForPath(::GetLastError(), wide, path);
    }
    try {
        if (size == 0) {
            return MappedFile(nullptr, 0);
        }
        // Every cluster now: a full disk shows here, not as a fault in the
        // middle of writing through the view.
        LARGE_INTEGER end{};
        end.QuadPart = size;
        // SetEndOfFile acts at the file pointer, so the move must come first.
        if (!::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) ||
            !::SetEndOfFile(file.Get())) {
            WindowsError::ThrowLast(path);
        }
        return MappedFile(Map(file.Get(), PAGE_READWRITE, FILE_MAP_WRITE, path),
                          static_cast<std::size_t>(size));
    } catch (...) {
        ::DeleteFileW(wide.c_str());
        throw;
    }
}

void MappedFile::Release() const noexcept {
    if (data_ != nullptr) {
        // Unlocking pages that were never locked takes them out of the
        // process's working set; the call then reports ERROR_NOT_LOCKED.
        ::VirtualUnlock(data_, size_);
    }
}

void MappedFile::Unmap() noexcept {
    if (data_ != nullptr) {
        ::UnmapViewOfFile(data_);
        // Cleared so that a second Unmap or a later Release does nothing.
        data_ = nullptr;
        size_ = 0;
    }
}

}  // namespace aw
