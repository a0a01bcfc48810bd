#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace aw {

enum class InstallPhase { Downloading = 0, Applying = 1, Checking = 2 };

// One progress sample of a download or of repair's check.
struct InstallProgress {
    InstallPhase Phase = InstallPhase::Downloading;
    std::int64_t Done = 0;  // bytes so far, never above Total
    std::int64_t Total = 0;
    std::optional<std::string> File;  // the file or pack in hand; none in a final sample
    std::int64_t FileDone = 0;        // bytes so far of File, never above FileTotal
    std::int64_t FileTotal = 0;
    std::int32_t Files = 0;  // files checked so far (repair's check)
    std::int32_t FilesTotal = 0;

    bool operator==(const InstallProgress&) const = default;
};

// "Downloading", "Applying" or "Checking".
const char* ToString(InstallPhase phase);

// "InstallProgress { Phase = Downloading, Done = 1, Total = 2, File = a, ... }"
// with every member in order; a missing file prints as nothing.
std::string ToString(const InstallProgress& progress);

// Where the engine hands its samples: called on the worker that moved the
// bytes, possibly from several threads at once, unthrottled.
using ProgressSink = std::function<void(const InstallProgress&)>;

}  // namespace aw
