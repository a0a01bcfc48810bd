/*
 * Sets a path's modification time through utimensat and leaves its access time as it is.
 */
#include "support/WriteTime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

namespace aw::test {

void SetLastWriteTime(const std::string& path, std::chrono::system_clock::time_point time) {
    const auto since_epoch = time.time_since_epoch();
    // Rounding down keeps the nanoseconds from going negative before 1970: -0.5 s becomes -1 s and
    // 500000000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(seconds.count()),
         static_cast<long>(std::chrono::nanoseconds(since_epoch - seconds).count())}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot set the write time of " + path);
    }
}

}  // namespace aw::test
