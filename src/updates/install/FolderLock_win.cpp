#include <windows.h>

#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WindowsError.h"

namespace aw {

FolderLock FolderLock::Take(const std::string& folder) {
    const std::string path = PrepareLockFile(folder);
    // Sharing nothing is the lock: any other open of the file fails while
    // this handle is open, in this process or another.
    const std::wstring wide = WidePath(path);
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            throw FolderHeldException(folder + ": another launcher is updating this folder");
        }
        try {
            WindowsError::ThrowForPath(error, wide, path);
        } catch (const AccessDeniedError& denied) {
            ExplainRefusal(denied, path);
        }
    }
    return FolderLock(reinterpret_cast<std::intptr_t>(handle));
}

void FolderLock::Dispose() noexcept {
    if (handle_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = -1;
    }
}

}  // namespace aw
