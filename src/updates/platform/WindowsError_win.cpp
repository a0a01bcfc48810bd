#include "updates/platform/WindowsError.h"

#include <windows.h>

#include <system_error>

#include "updates/base/Errors.h"

namespace aw::WindowsError {

// The C++ library knows which generic condition each Win32 code stands for,
// so ThrowSystemError sorts them as it sorts errno values; a full disk is
// named here, as not every library knows its codes.
void Throw(unsigned long code, std::string_view what) {
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) {
        ThrowSystemError(std::make_error_code(std::errc::no_space_on_device), what);
    }
    ThrowSystemError(std::error_code(static_cast<int>(code), std::system_category()), what);
}

void ThrowForPath(unsigned long code, const std::wstring& path, std::string_view what) {
    if (code == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            ThrowSystemError(std::make_error_code(std::errc::is_a_directory), what);
        }
    }
    Throw(code, what);
}

void ThrowLast(std::string_view what) {
    Throw(::GetLastError(), what);
}

}  // namespace aw::WindowsError
