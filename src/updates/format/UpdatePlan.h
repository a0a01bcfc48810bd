#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "updates/format/ChannelFile.h"
#include "updates/format/FileEntry.h"
#include "updates/format/InstallCounts.h"
#include "updates/format/InstalledState.h"
#include "updates/format/PackRef.h"

namespace aw {

// The result of an update check: what a client folder needs to reach the
// channel's release. At most one of UpToDate and Skipped is true; when one is,
// ToFetch and Packs are empty and DownloadBytes and SeedsKept are 0.
struct UpdatePlan {
    ChannelFile Channel;                      // signed and validated
    std::optional<InstalledState> Installed;  // none on a fresh install
    // The target release's files; for an up-to-date or skipped plan, the
    // installed ones (none installed: empty).
    FileMap Files;
    std::vector<PackRef> Packs;  // only on a fresh install
    // The files to download, in ordinal order of their paths.
    std::map<std::string, FileEntry> ToFetch;
    std::int64_t DownloadBytes = 0;  // what the download is expected to move
    // Seed files left as the player has them although the release changed them.
    std::int32_t SeedsKept = 0;
    bool UpToDate = false;  // the installed version is the channel's
    bool Skipped = false;   // the folder was rolled back from it
    // The Installer's totals when the check that made this plan began. A
    // window keeps its Installer for many runs, and the report of the apply
    // counts from here, so that it tells this run's work alone.
    InstallCounts CountsAtCheck;

    bool operator==(const UpdatePlan&) const = default;
};

}  // namespace aw
