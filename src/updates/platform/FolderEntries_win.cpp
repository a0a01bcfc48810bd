#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/FolderEntries.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WindowsError.h"

// Windows looks entries up by path: a handle on the folder would need the
// native API to resolve names below it. The walk learns each entry's kind
// from its attributes and, for a reparse point, from its tag, and never
// opens what a reparse point leads to.
namespace aw {

namespace {

// Stands for an open folder: Windows keeps no handle of the walk's.
constexpr std::intptr_t kPresent = 0;

bool IsMissing(DWORD error) noexcept {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY;
}

// A handle on the entry itself, reparse points not followed, for its
// attributes only, which any sharing of others allows.
UniqueHandle OpenItself(const std::wstring& path, DWORD flags) {
    return UniqueHandle(::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

// The reparse tag of the point at `path`; 0 when it cannot be read.
DWORD ReparseTag(const std::wstring& path) {
    const UniqueHandle point = OpenItself(path, FILE_FLAG_OPEN_REPARSE_POINT);
    FILE_ATTRIBUTE_TAG_INFO information{};
    if (!point || !::GetFileInformationByHandleEx(point.Get(), FileAttributeTagInfo, &information,
                                                  sizeof information)) {
        return 0;
    }
    return information.ReparseTag;
}

// Whether the mount-point reparse point at `path` mounts a volume (where a
// junction that shares its tag names a folder).
bool MountsVolume(const std::wstring& path) {
    wchar_t volume[MAX_PATH] = {};
    return ::GetVolumeNameForVolumeMountPointW((path + L"\\").c_str(), volume, MAX_PATH) != 0;
}

// The serial number of the volume that holds the folder at `path` itself.
std::uint64_t VolumeOf(const std::wstring& path, DWORD flags, const std::string& name) {
    const UniqueHandle folder = OpenItself(path, flags);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!folder || !::GetFileInformationByHandle(folder.Get(), &information)) {
        WindowsError::ThrowLast(name);
    }
    return information.dwVolumeSerialNumber;
}

}  // namespace

FolderEntries FolderEntries::Open(const std::string& path) {
    const std::wstring wide = WidePath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (IsMissing(error)) {
            return FolderEntries(path, kNone, 0);
        }
        WindowsError::Throw(error, path);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return FolderEntries(path, kNone, 0);
    }
    return FolderEntries(path, kPresent, VolumeOf(wide, 0, path));
}

FolderEntries::~FolderEntries() = default;

EntryStatus FolderEntries::Look(std::string_view name) const {
    if (native_ == kNone) {
        return {};
    }
    const std::string path = FileSystem::Join(path_, name);
    const std::wstring wide = WidePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = ::GetLastError();
        if (IsMissing(error)) {
            return {};
        }
        WindowsError::Throw(error, path);
    }
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const DWORD tag = ReparseTag(wide);
        if (tag == IO_REPARSE_TAG_MOUNT_POINT && folder && MountsVolume(wide)) {
            return {EntryKind::Folder, 0, true};
        }
        // Cloud placeholders and deduplicated files stand for their own
        // content; one whose kind cannot be told is taken for a link.
        if (tag == 0 || IsReparseTagNameSurrogate(tag)) {
            return {EntryKind::Link, 0, false};
        }
    }
    if (folder) {
        return {EntryKind::Folder, 0, VolumeOf(wide, FILE_FLAG_OPEN_REPARSE_POINT, path) != start_};
    }
    return {EntryKind::File,
            (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, false};
}

FolderEntries FolderEntries::Enter(std::string_view name) const {
    std::string path = FileSystem::Join(path_, name);
    if (native_ == kNone) {
        return FolderEntries(std::move(path), kNone, start_);
    }
    // Entries below are looked up by path from here on, so a folder that a
    // link replaced since Look leaves nothing to look at.
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES &&
                        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    return FolderEntries(std::move(path), folder ? kPresent : kNone, start_);
}

}  // namespace aw
