#pragma once

#include <optional>
#include <string>

namespace aw {

// One step of a journal.
struct JournalStep {
    std::string Op;                   // "install", "backup" or "link"
    std::string Path;                 // release path it acts on
    std::optional<std::string> Link;  // the link's target, for "link"

    bool operator==(const JournalStep&) const = default;
};

// "JournalStep { Op = ..., Path = ..., Link = ... }" (RecordText's form).
std::string ToString(const JournalStep& step);

}  // namespace aw
