/*
 * Fills a buffer from the Windows system random generator, piece by piece, and returns it only
 * once every byte is written.
 */
#include "updates/platform/SecureRandom.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "updates/base/Errors.h"

namespace aw {

Bytes RandomBytes(std::size_t count) {
    Bytes bytes(count);
    std::size_t filled = 0;
    // A zero count skips the loop and gives an empty result; 2.5 GiB takes three calls, of 1, 1
    // and 0.5 GiB.
    while (filled < count) {
        // One call takes at most a ULONG's worth of bytes.
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(count - filled, 1u << 30));
        // The system-preferred flag requires the null algorithm handle.
        const NTSTATUS status =
            ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data() + filled), chunk,
                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            throw IoError("BCryptGenRandom failed with status " +
                          std::to_string(static_cast<std::uint32_t>(status)));
        }
        filled += chunk;
    }
    return bytes;
}

}  // namespace aw
