#include "core/LogFile.h"

#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/base/LineEnd.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"

namespace aw {

LogFile::LogFile(std::string path, std::int64_t max_bytes, Clock now, std::string_view platform)
    : path_(std::move(path)),
      max_bytes_(max_bytes),
      now_(std::move(now)),
      line_end_(LineEnd(platform)) {}

void LogFile::Write(std::string_view message) {
    // The time is read before waiting for the lock: a line carries the moment
    // it was logged, not the moment it got its turn.
    std::string line = LocalTime::Format(now_());
    line += ' ';
    line += message;
    line += line_end_;

    const std::lock_guard lock(mutex_);
    try {
        Append(line);
    } catch (const IoError&) {
        // A log must never break the launcher: a full disk, a locked or
        // read-only file costs this one line only.
    } catch (const AccessDeniedError&) {
    }
}

void LogFile::Append(std::string_view line) {
    const auto length = FileSystem::FileLength(path_);
    if (length && *length > max_bytes_) {
        FileSystem::Move(path_, path_ + ".1", true);
    }
    // A link planted at the log's name makes the line fail, never lands it
    // in another user's file.
    File file = File::AppendRefusingLink(path_);
    file.Write(AsBytes(line));
    file.Close();
}

}  // namespace aw
