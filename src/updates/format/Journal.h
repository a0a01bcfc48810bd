#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "updates/format/InstalledState.h"
#include "updates/format/JournalStep.h"

namespace aw {

// The content of ".aw/journal.json": a change to the installed files that is
// under way, written before its first step so that it can be finished later.
struct Journal {
    std::int32_t Schema = 0;
    std::string Kind;                 // "update", "rollback" or "repair"
    std::optional<std::string> From;  // none on a fresh install
    std::string To;
    std::string Source;  // folder the "install" steps take files from
    std::string Backup;  // folder displaced files go to
    std::optional<std::vector<JournalStep>> Steps;
    std::optional<InstalledState> State;           // written to installed.json at the end
    std::optional<std::vector<std::string>> Skip;  // the new skip.json, when set

    bool operator==(const Journal&) const = default;
};

// "Journal { Schema = 1, Kind = ..., From = ..., To = ..., Source = ...,
// Backup = ..., Steps = [n entries], State = InstalledState { ... },
// Skip = [n entries] }" (RecordText's form).
std::string ToString(const Journal& journal);

}  // namespace aw
