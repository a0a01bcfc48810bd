/*
 * Converts a time to the 100-nanosecond ticks of a FILETIME and sets it through a handle opened
 * only for writing attributes.
 */
#include "support/WriteTime.h"

#include <windows.h>

#include <cstdint>
#include <stdexcept>

#include "updates/platform/WidePath.h"

namespace aw::test {

namespace {

// 100-nanosecond ticks from 1601 to the Unix epoch.
constexpr std::int64_t kEpochTicks = 116444736000000000;

}  // namespace

// A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, which the C++
// library's last_write_time does not pass.
void SetLastWriteTime(const std::string& path, std::chrono::system_clock::time_point time) {
    const HANDLE handle =
        ::CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path + " to set its write time");
    }
    // One second after the Unix epoch adds 10000000 ticks, which gives 116444736010000000.
    const auto ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
            time.time_since_epoch())
            .count() +
        kEpochTicks;
    // FILETIME takes the count as two 32-bit halves, the low one first.
    FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // The null pointers leave the creation and access times alone; the result is kept so that the
    // handle is closed before a failure throws.
    const bool set = ::SetFileTime(handle, nullptr, nullptr, &written) != 0;
    ::CloseHandle(handle);
    if (!set) {
        throw std::runtime_error("cannot set the write time of " + path);
    }
}

}  // namespace aw::test
