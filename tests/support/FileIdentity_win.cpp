/*
 * Opens the file just to ask for its index, whose two halves make one number.
 */
#include "support/FileIdentity.h"

#include <windows.h>

#include "updates/platform/WidePath.h"

namespace aw::test {

std::uint64_t FileIdentity(const std::string& path) {
    // Access 0 with full sharing avoids clashes with other users of the file. Backup semantics
    // admits folders too.
    const HANDLE file = ::CreateFileW(WidePath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(file, &information) != 0;
    ::CloseHandle(file);
    // High half 1 and low half 2 give 4294967298.
    return known ? (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow : 0;
}

}  // namespace aw::test
