#include <windows.h>

#include "updates/base/Errors.h"
#include "updates/launch/LauncherLock.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WindowsError.h"

namespace aw {

namespace {

// Another launcher's Dispose may remove an empty ".aw-launcher" between our
// steps; each such turn starts again.
constexpr int kAttempts = 16;

bool IsLink(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

std::optional<LauncherLock> LauncherLock::TryTake(const std::string& folder) {
    const std::string state = FileSystem::Join(folder, ".aw-launcher");
    const std::string path = FileSystem::Join(state, "lock");
    const std::wstring wide = WidePath(path);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        FileSystem::CreateDirectories(state);
        if (IsLink(WidePath(state))) {
            throw IoError(state + " is a link, which is not followed");
        }
        // Sharing nothing is the lock; the system deletes the file when the
        // handle closes, also when the holder dies.
        const HANDLE handle = ::CreateFileW(
            wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
            nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            return LauncherLock(state, reinterpret_cast<std::intptr_t>(handle));
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) {
            continue;
        }
        // A file held open, or one whose holder has just closed it and that
        // the system is deleting: another launcher's.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
            (error == ERROR_ACCESS_DENIED &&
             ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES)) {
            return std::nullopt;
        }
        WindowsError::ThrowForPath(error, wide, path);
    }
    throw IoError(path + ": the lock file keeps changing");
}

void LauncherLock::Dispose() noexcept {
    if (handle_ < 0) {
        return;
    }
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    try {
        ::RemoveDirectoryW(WidePath(state_folder_).c_str());
    } catch (...) {
        // An empty ".aw-launcher" left goes at the next start's cleanup.
    }
}

}  // namespace aw
