/*
 * Tells callers that a running program's file cannot be renamed over, and makes hard links through
 * CreateHardLinkW, whose errors become either a plain false or a throw.
 */
#include "updates/platform/FileSwap.h"

#include <windows.h>

#include "updates/platform/WidePath.h"
#include "updates/platform/WindowsError.h"

namespace aw::FileSwap {

bool RenamesOverRunningFiles() noexcept {
    return false;
}

bool TryHardLink(const std::string& existing, const std::string& link) {
    // CreateHardLinkW takes the new name first, the reverse of the parameters here.
    if (::CreateHardLinkW(WidePath(link).c_str(), WidePath(existing).c_str(), nullptr)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    switch (error) {
        case ERROR_INVALID_FUNCTION:  // FAT and other file systems without links
        case ERROR_NOT_SUPPORTED:
        case ERROR_TOO_MANY_LINKS:
        case ERROR_NOT_SAME_DEVICE:
            return false;
        default:
            WindowsError::Throw(error, existing + " -> " + link);
    }
}

}  // namespace aw::FileSwap
