#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <tsl/ordered_map.h>

#include "updates/base/DateTimeOffset.h"
#include "updates/format/FileRef.h"
#include "updates/format/LauncherRelease.h"
#include "updates/format/RawJson.h"

namespace aw {

// The signed channel file, "channels/stable.json": the root of trust. It names
// the current release and pins every server file the release needs.
struct ChannelFile {
    std::int32_t Schema = 0;
    std::string Channel;
    std::int64_t Serial = 0;  // publication counter, only grows
    std::string Version;      // release version offered
    DateTimeOffset Published;
    bool Required = false;
    std::int32_t RemindMinutes = 0;
    // platform id -> full manifest ("manifests"; a missing map reads as empty).
    tsl::ordered_map<std::string, FileRef> Manifests;
    // platform id -> (release version started from -> delta manifest).
    tsl::ordered_map<std::string, tsl::ordered_map<std::string, FileRef>> Deltas;
    std::optional<LauncherRelease> Launcher;
    std::optional<FileRef> Notes;
    std::optional<RawJson> Login;      // judged where the login values are written
    std::optional<RawJson> UpdateUrl;  // judged where the address is remembered

    bool operator==(const ChannelFile&) const = default;
};

}  // namespace aw
