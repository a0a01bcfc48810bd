#pragma once

#include <string_view>

#include "updates/format/ChannelFile.h"
#include "updates/format/DeltaManifest.h"
#include "updates/format/FileEntry.h"
#include "updates/format/FileRef.h"
#include "updates/format/Manifest.h"

// The rules that parsed release data must meet before the engine acts on it.
// Each function returns when every rule holds and otherwise throws
// InvalidDataError with the message of the first broken rule.
namespace aw::Validate {

// A channel file: schema 1, a positive serial, a release version, remindMinutes
// 1 to 1440, at least one manifest, and every pinned file at exactly the path
// the server layout gives it.
void Channel(const ChannelFile& channel);

// A full manifest fetched for `platform`, against the channel's `version`.
void Manifest(const aw::Manifest& manifest, std::string_view platform, std::string_view version);

// A delta manifest fetched for `platform`, leading from the installed `from`
// to the channel's `version`.
void Delta(const DeltaManifest& delta, std::string_view platform, std::string_view version,
           std::string_view from);

// A release's file set: paths that can coexist in one folder, digests, sizes,
// patches, and link targets that stay inside the release, also when one link
// leads through another.
void Files(const FileMap& files);

// A pinned server file: exactly `expected_path`, a SHA-256 and a size of at
// least 1.
void Ref(const FileRef& ref, std::string_view expected_path);

}  // namespace aw::Validate
