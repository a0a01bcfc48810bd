/*
 * Checks parsed channel, manifest and delta files and throws InvalidDataError at the first rule
 * broken, so a normal return means acceptance. Channel runs its header check first, because the
 * later steps build expected paths from the version checked there. Manifest and Delta compare the
 * document with what the caller expected, then hand their file maps to Files, which judges the
 * paths as a set, then each entry, then the links against the whole map. Nothing is changed or
 * kept between calls.
 */
#include "updates/trust/Validate.h"

#include <algorithm>
#include <ranges>
#include <string>

#include "updates/base/Errors.h"
#include "updates/format/Format.h"
#include "updates/format/LauncherVersion.h"
#include "updates/format/ReleaseVersion.h"
#include "updates/trust/Hashing.h"
#include "updates/trust/LinkTargets.h"
#include "updates/trust/PathRules.h"

namespace aw::Validate {

namespace {

constexpr std::int64_t kMaxNotesBytes = 65536;

[[noreturn]] void Refuse(const std::string& message) {
    throw InvalidDataError(message);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

void ChannelHeader(const ChannelFile& channel) {
    if (channel.Schema != 1) {
        Refuse("channel schema " + std::to_string(channel.Schema) + ", this launcher reads 1");
    }
    if (channel.Serial < 1) {
        Refuse("channel serial must be positive");
    }
    if (!ReleaseVersion::Parse(channel.Version)) {
        Refuse("channel version " + Quoted(channel.Version) + " is not a release version");
    }
    // Both ends are accepted: 1 and 1440 (one day) pass, 0 and 1441 are refused.
    if (channel.RemindMinutes < 1 || channel.RemindMinutes > 1440) {
        Refuse("remindMinutes must be 1 to 1440");
    }
}

void ChannelManifests(const ChannelFile& channel) {
    if (channel.Manifests.empty()) {
        Refuse("the channel names no manifest");
    }
    for (const auto& [platform, ref] : channel.Manifests) {
        Ref(ref, Format::ManifestPath(channel.Version, platform));
    }
    // Unlike the manifests, deltas may be missing altogether: an empty map gives the loop nothing
    // to refuse. Each source version must parse before it goes into the expected path.
    for (const auto& [platform, from_versions] : channel.Deltas) {
        for (const auto& [from, ref] : from_versions) {
            if (!ReleaseVersion::Parse(from)) {
                Refuse("delta from " + Quoted(from) + " is not a release version");
            }
            Ref(ref, Format::DeltaPath(channel.Version, platform, from));
        }
    }
}

void ChannelNotes(const ChannelFile& channel) {
    if (!channel.Notes) {
        return;
    }
    Ref(*channel.Notes, Format::NotesPath(channel.Version));
    // Ref has already refused sizes below 1, so accepted notes have 1 to 65536 bytes; 65537 is
    // refused.
    if (channel.Notes->Size > kMaxNotesBytes) {
        Refuse("notes of " + std::to_string(channel.Notes->Size) + " bytes; at most " +
               std::to_string(kMaxNotesBytes));
    }
}

void ChannelLauncher(const ChannelFile& channel) {
    if (!channel.Launcher) {
        return;
    }
    const LauncherRelease& launcher = *channel.Launcher;
    if (!LauncherVersion::Parse(launcher.Version)) {
        Refuse("launcher version " + Quoted(launcher.Version) + " is not x.y.z");
    }
    if (launcher.Platforms.empty()) {
        Refuse("the launcher entry names no platform");
    }
    for (const auto& [platform, ref] : launcher.Platforms) {
        // One unknown platform refuses the whole channel, not just that platform's launcher.
        if (std::ranges::find(Format::KnownPlatforms, platform) == Format::KnownPlatforms.end()) {
            Refuse("launcher for unknown platform " + platform);
        }
        Ref(ref, Format::LauncherPath(launcher.Version, platform));
    }
}

// Examines one entry; a link whose target is acceptable has nothing else to
// examine, since it is never downloaded.
void Entry(const std::string& path, const FileEntry& entry) {
    if (entry.Link) {
        if (const auto reason = PathRules::LinkProblem(path, *entry.Link)) {
            Refuse(path + ": " + *reason);
        }
        return;
    }
    if (!Hashing::IsSha256(entry.Sha256)) {
        Refuse(path + ": bad sha256");
    }
    // Size 0 passes here, so a release can list an empty file, whereas Ref refuses 0.
    if (entry.Size < 0 || entry.Z < 1) {
        Refuse(path + ": bad size");
    }
    // Patches are optional, and an empty map passes too. Each key must itself be a SHA-256, and
    // each patch must have at least one byte.
    if (entry.Patches) {
        for (const auto& [from_sha256, patch_size] : *entry.Patches) {
            if (!Hashing::IsSha256(from_sha256) || patch_size < 1) {
                Refuse(path + ": bad patch");
            }
        }
    }
}

}  // namespace

// The path in the document is never taken as a free choice: the caller derives the one path it may
// have, and the text must match exactly, case included. The path is compared first, so the second
// message can quote it as the expected one.
void Ref(const FileRef& ref, std::string_view expected_path) {
    if (ref.Path != expected_path) {
        Refuse(Quoted(ref.Path) + " should be " + Quoted(expected_path));
    }
    if (!Hashing::IsSha256(ref.Sha256) || ref.Size < 1) {
        Refuse(ref.Path + ": bad hash or size");
    }
}

void Channel(const ChannelFile& channel) {
    ChannelHeader(channel);
    ChannelManifests(channel);
    ChannelNotes(channel);
    ChannelLauncher(channel);
}

void Manifest(const aw::Manifest& manifest, std::string_view platform, std::string_view version) {
    if (manifest.Schema != 1) {
        Refuse("manifest schema " + std::to_string(manifest.Schema));
    }
    if (manifest.Platform != platform) {
        Refuse("manifest is for " + manifest.Platform + ", not " + std::string(platform));
    }
    if (manifest.Version != version) {
        Refuse("manifest is for " + manifest.Version + ", the channel says " +
               std::string(version));
    }
    if (!manifest.Files) {
        Refuse("manifest has no files");
    }
    Files(*manifest.Files);
    // A missing list is refused, but a present list with no packs passes.
    if (!manifest.Packs) {
        Refuse("manifest has no packs list");
    }
    for (const PackRef& pack : *manifest.Packs) {
        if (!Hashing::IsSha256(pack.Sha256) || pack.Size < 1 || pack.Files < 1) {
            Refuse("bad pack " + pack.Name);
        }
    }
}

void Delta(const DeltaManifest& delta, std::string_view platform, std::string_view version,
           std::string_view from) {
    if (delta.Schema != 1 || delta.Platform != platform || delta.Version != version ||
        delta.From != from) {
        Refuse("delta " + delta.From + " -> " + delta.Version + " (" + delta.Platform +
               ") does not match " + std::string(from) + " -> " + std::string(version) + " (" +
               std::string(platform) + ")");
    }
    if (!delta.Changed) {
        Refuse("delta has no changed files");
    }
    Files(*delta.Changed);
    if (!delta.Removed) {
        Refuse("delta has no removed list");
    }
    // Removed paths are checked one by one and not with CheckSet, since they need not exist side
    // by side; a repeated path passes.
    for (const std::string& path : *delta.Removed) {
        PathRules::Check(path);
    }
}

void Files(const FileMap& files) {
    PathRules::CheckSet(files, &FileMap::value_type::first);
    for (const auto& [path, entry] : files) {
        Entry(path, entry);
    }
    // LinkProblem judged each target by its text alone, which is not enough when a target runs
    // through another link. Say "x/y/z" links to "../../d" and "w" links to "x/y/z/../../f": the
    // text of the second reads as "x/f", but following z leads to "d", and two steps up from there
    // leave the release. So this pass needs the complete map, and runs after every entry has
    // passed on its own.
    const LinkTargets links(files);
    for (const auto& [path, entry] : files) {
        if (entry.Link && links.Escapes(path)) {
            Refuse(path + ": a link target outside the release");
        }
    }
}

}  // namespace aw::Validate
