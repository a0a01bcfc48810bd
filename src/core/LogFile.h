#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/LocalTime.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/DateTimeOffset.h"

namespace aw {

// The launcher's log file: timestamped lines appended one by one, with the
// file moved aside to Path() + ".1" once it has grown above MaxBytes(). The
// file is opened and closed for every line, so other programs may read or
// delete it at any time. Safe to use from several threads at once.
class LogFile {
public:
    // Reads the time that starts each line.
    using Clock = std::function<DateTimeOffset()>;

    // A log at `path` (the folder must exist) that is moved aside before a line
    // once it holds more than `max_bytes` bytes. Lines end with the line end of
    // `platform`. Nothing is touched on the disk until the first Write.
    LogFile(std::string path, std::int64_t max_bytes, Clock now = LocalTime::Now,
            std::string_view platform = BuildSettings::Platform);

    // Appends "yyyy-MM-dd HH:mm:ss.fff zzz", a space, `message` and the line
    // end as UTF-8. A line that the disk refuses (an I/O error or denied
    // access, or a symbolic link at Path(), which is never written through)
    // is lost without a word; other failures (out of memory) throw.
    void Write(std::string_view message);

    const std::string& Path() const noexcept { return path_; }
    std::int64_t MaxBytes() const noexcept { return max_bytes_; }

private:
    void Append(std::string_view line);

    const std::string path_;
    const std::int64_t max_bytes_;
    const Clock now_;
    const std::string_view line_end_;
    std::mutex mutex_;
};

}  // namespace aw
