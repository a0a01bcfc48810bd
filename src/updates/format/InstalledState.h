#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "updates/base/DateTimeOffset.h"
#include "updates/format/FileEntry.h"

namespace aw {

// The content of ".aw/installed.json": the release a client folder holds.
struct InstalledState {
    std::int32_t Schema = 0;
    std::string Version;
    std::int64_t Serial = 0;
    std::string Platform;
    DateTimeOffset Installed;             // when an update or rollback wrote it (UTC)
    std::optional<FileMap> Files;         // none when the document lacks it
    std::optional<std::string> Previous;  // the release installed before

    bool operator==(const InstalledState&) const = default;
};

// "InstalledState { Schema = 1, Version = ..., Serial = ..., Platform = ...,
// Installed = <date-time>, Files = [n entries], Previous = ... }" (RecordText's
// form: a member that is none prints as nothing).
std::string ToString(const InstalledState& state);

}  // namespace aw
