/*
 * Makes a randomly named folder under the path that GetTempPathW gives, throwing when either
 * system call fails.
 */
#include <windows.h>

#include "support/TempDir.h"
#include "updates/base/Hex.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/SecureRandom.h"
#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"

namespace aw::test {

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    // On success the length leaves out the closing null; a larger value is the room needed, with
    // no path in the buffer.
    if (length == 0 || length > MAX_PATH) {
        WindowsError::ThrowLast("GetTempPathW");
    }
    // A random name that nobody else can have made: CreateDirectoryW refuses
    // one that exists.
    const std::string path = FileSystem::Join(WideText::Narrow(std::wstring_view(base, length)),
                                              "aw-test-" + LowerHex(RandomBytes(6)));
    // Six random bytes make 12 hex digits in the name.
    if (!::CreateDirectoryW(WideText::Wide(path).c_str(), nullptr)) {
        WindowsError::ThrowLast(path);
    }
    path_ = path;
}

}  // namespace aw::test
