#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace aw {

// What Installer::Apply did. The counts describe the folder as it was before
// the change; Patched, FromPacks and Downloaded are what the Installer
// counted since the check that made the plan began: this run's check,
// downloads and apply, and nothing of earlier runs.
struct InstallReport {
    std::string Version;              // the release now installed
    std::optional<std::string> From;  // the release before; none on a fresh install
    bool UpToDate = false;            // false in every report Apply makes
    std::int32_t Added = 0;           // fetched paths where nothing was before
    std::int32_t Replaced = 0;        // fetched paths where something was before
    std::int32_t Removed = 0;         // paths the release dropped that were present
    std::int32_t SeedsKept = 0;       // the plan's
    std::int32_t Patched = 0;
    std::int32_t FromPacks = 0;
    std::int64_t Downloaded = 0;

    bool operator==(const InstallReport&) const = default;
};

// "InstallReport { Version = ..., From = ..., UpToDate = False, Added = 1, ... }"
// with every member in order (RecordText's form).
std::string ToString(const InstallReport& report);

}  // namespace aw
