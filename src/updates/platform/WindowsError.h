#pragma once

#include <string>
#include <string_view>

// Win32 error codes as the error kinds of Errors.h. Windows only.
namespace aw::WindowsError {

// Throws the error kind of the Win32 error `code` (through ThrowSystemError):
// a missing file or folder is FileNotFoundError, a refused access
// AccessDeniedError, anything else IoError, among them a file in use by
// another program (ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION). The
// message is `what`, ": " and the system's description.
[[noreturn]] void Throw(unsigned long code, std::string_view what);

// Throw for a failed operation `what` on the file or folder `path`, except
// that a refused access where `path` names a folder is the folder standing in
// the way: IoError "<what>: Is a directory", as POSIX systems say it.
[[noreturn]] void ThrowForPath(unsigned long code, const std::wstring& path, std::string_view what);

// Throw for the calling thread's last error (GetLastError).
[[noreturn]] void ThrowLast(std::string_view what);

}  // namespace aw::WindowsError
