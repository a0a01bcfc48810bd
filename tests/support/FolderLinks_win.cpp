/*
 * Makes a junction by creating an empty folder, opening that folder itself and writing reparse
 * data into it. JunctionData lays out the bytes that Make hands to the system. If the system
 * refuses them, Make removes the folder again and returns the reason; earlier failures throw.
 */
#include "support/FolderLinks.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "updates/platform/FileSystem.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WindowsError.h"

namespace aw::test::FolderLinks {

namespace {

// The head of a junction's reparse data, as the system lays it out (the
// mount point form of REPARSE_DATA_BUFFER of the driver kit); the two names
// follow it, each ended by a null character.
struct JunctionHead {
    ULONG ReparseTag;
    // Counts the bytes after the first three fields, so 8 less than the whole block.
    USHORT ReparseDataLength;
    USHORT Reserved;
    // Offsets count from the end of this head, and lengths are in bytes without the closing null.
    USHORT SubstituteNameOffset;
    USHORT SubstituteNameLength;
    USHORT PrintNameOffset;
    USHORT PrintNameLength;
};

// The reparse data of a junction to the folder whose full path is `folder`.
std::vector<std::byte> JunctionData(const std::wstring& folder) {
    const std::wstring substitute = L"\\??\\" + folder;
    const auto bytes = [](const std::wstring& name) {
        return static_cast<USHORT>(name.size() * sizeof(wchar_t));
    };
    JunctionHead head{};
    head.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    head.SubstituteNameLength = bytes(substitute);
    // For C:\a the substitute name takes 16 bytes, so the print name starts at 18 and takes 8. The
    // names fill 28 bytes with both nulls, ReparseDataLength is 36 and the block 44.
    head.PrintNameOffset = static_cast<USHORT>(head.SubstituteNameLength + sizeof(wchar_t));
    head.PrintNameLength = bytes(folder);
    const std::size_t names = head.PrintNameOffset + head.PrintNameLength + sizeof(wchar_t);
    head.ReparseDataLength =
        static_cast<USHORT>(sizeof head - offsetof(JunctionHead, SubstituteNameOffset) + names);
    // Starts zeroed, which supplies both closing nulls.
    std::vector<std::byte> data(sizeof head + names);
    std::memcpy(data.data(), &head, sizeof head);
    std::memcpy(data.data() + sizeof head, substitute.c_str(), head.SubstituteNameLength);
    std::memcpy(data.data() + sizeof head + head.PrintNameOffset, folder.c_str(),
                head.PrintNameLength);
    return data;
}

}  // namespace

std::optional<std::string> Make(const std::string& target, const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
        WindowsError::ThrowLast(path);
    }
    // Kept beyond the block, because the folder's handle must close before the folder can be
    // removed.
    DWORD error = ERROR_SUCCESS;
    {
        const UniqueHandle folder(
            ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!folder) {
            WindowsError::ThrowLast(path);
        }
        std::vector<std::byte> data = JunctionData(FullWidePath(target));
        // Required by DeviceIoControl when no OVERLAPPED is given, though the count is not used.
        DWORD returned = 0;
        if (!::DeviceIoControl(folder.Get(), FSCTL_SET_REPARSE_POINT, data.data(),
                               static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr)) {
            error = ::GetLastError();
        }
    }
    if (error != ERROR_SUCCESS) {
        FileSystem::RemoveEmptyDirectory(path);
        return "this system makes no junctions (FSCTL_SET_REPARSE_POINT fails with error " +
               std::to_string(error) + "): they are left to a real Windows";
    }
    return std::nullopt;
}

}  // namespace aw::test::FolderLinks
