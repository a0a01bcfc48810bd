/*
 * Works out what an update of a folder would have to do, without fetching the release's files.
 * CheckFolderAsync reads the channel, compares it with the installed state and ends early when the
 * version is already installed or skipped. Otherwise it builds the release's complete file map,
 * from a delta against the installed files if the channel lists one, else from the full manifest.
 * Looking at the disk overlaps with validating that map, and both must be finished before Plan
 * gets the results.
 */
#include <algorithm>
#include <unordered_set>

#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"
#include "updates/install/InstallFolder.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Validate.h"
#include "updates/trust/Zstd.h"

namespace aw {

namespace {

// Ceilings for the decompressed JSON, 64 MiB for a delta and 256 MiB for a manifest. The pinned
// size covers only the compressed bytes, so it says nothing about how far they expand.
constexpr std::int64_t kMaxDeltaBytes = 64 * 1024 * 1024;
constexpr std::int64_t kMaxManifestBytes = 256 * 1024 * 1024;

// Refuses a channel file that must not be applied to the installed release.
void RefuseOtherRelease(const std::string& folder, std::string_view platform,
                        const ChannelFile& channel, const InstalledState& installed) {
    if (installed.Platform != platform) {
        throw UpdateRefusedException(folder + " holds a " + installed.Platform + " client, not " +
                                     std::string(platform));
    }
    // An old channel file still carries a valid signature, so the serial has to tell it apart.
    // With 12 installed, 11 is refused while 12 and 13 pass; the equal case is needed to check
    // again when nothing new is out.
    if (channel.Serial < installed.Serial) {
        throw UpdateRefusedException("the channel's serial " + Decimal(channel.Serial) +
                                     " is lower than the installed " + Decimal(installed.Serial) +
                                     ": an old channel file");
    }
}

// The delta that leads from the installed release to the channel's, when the
// channel lists one.
const FileRef* DeltaFrom(const ChannelFile& channel, std::string_view platform,
                         const std::optional<InstalledState>& installed) {
    // Without an installed state there is no base to apply a delta to. Each nullptr from this
    // function sends the caller to the full manifest.
    if (!installed) {
        return nullptr;
    }
    const auto deltas = channel.Deltas.find(std::string(platform));
    if (deltas == channel.Deltas.end()) {
        return nullptr;
    }
    const auto delta = deltas->second.find(installed->Version);
    // The pointer leads into the channel's own map, so it must be used before the channel is moved
    // or changed.
    return delta == deltas->second.end() ? nullptr : &delta->second;
}

// The installed files with the delta's removals and changes applied, in one
// pass (erasing from an ordered map one path at a time would be quadratic).
FileMap ApplyDelta(const FileMap& installed, const DeltaManifest& delta) {
    // The set holds views into the delta's strings, which is fine because the delta outlives this
    // call.
    const std::unordered_set<std::string_view> removed(delta.Removed->begin(),
                                                       delta.Removed->end());
    FileMap files;
    files.reserve(installed.size() + delta.Changed->size());
    for (const auto& [path, entry] : installed) {
        if (!removed.contains(path)) {
            files.emplace(path, entry);
        }
    }
    // Changes come after removals and overwrite, so a path in both lists ends up present.
    // Installed a, b, c with b removed and c, d changed gives a, the new c, and d.
    for (const auto& [path, entry] : *delta.Changed) {
        files.insert_or_assign(path, entry);
    }
    return files;
}

}  // namespace

void Installer::RefuseGitCheckout(const std::string& folder) {
    if (InstallFolder::HoldsGit(folder)) {
        throw UpdateRefusedException(folder +
                                     " is a git checkout, which the installer never changes");
    }
}

UpdatePlan Installer::CheckAsync(const std::string& folder, const std::stop_token& cancel) {
    return CheckFolderAsync(folder, true, cancel);
}

// Shares every decision with CheckAsync, but leaves out creating the folder and the call to
// UpdateLogin.
UpdatePlan Installer::CheckWithoutWritingAsync(const std::string& folder,
                                               const std::stop_token& cancel) {
    return CheckFolderAsync(folder, false, cancel);
}

UpdatePlan Installer::CheckFolderAsync(const std::string& folder, bool may_write,
                                       const std::stop_token& cancel) {
    // The run that this plan begins counts from here (its own reads included).
    const InstallCounts before = Counts();
    // Called on each path that ends in a result, and not when the release is refused for its
    // platform, its serial or a missing build.
    const auto update_login = [&](const ChannelFile& channel) {
        if (may_write) {
            UpdateLogin(folder, channel);
        }
    };
    // Comes before the folder is created and before the network is used, so a refused checkout is
    // left as it was.
    RefuseGitCheckout(folder);
    if (may_write) {
        FileSystem::CreateDirectories(folder);
    }
    ChannelFile channel = ReadChannelAsync(cancel);
    std::optional<InstalledState> installed = ReadInstalled(folder);
    if (installed) {
        RefuseOtherRelease(folder, platform_, channel, *installed);
        // Tested before the skipped list, so a version that is installed counts as installed even
        // if it is also listed as skipped.
        if (channel.Version == installed->Version) {
            update_login(channel);
            return Done(std::move(channel), std::move(installed), true, before);
        }
    }
    const std::vector<std::string> skipped = ReadSkipped(folder);
    if (std::ranges::find(skipped, channel.Version) != skipped.end()) {
        update_login(channel);
        return Done(std::move(channel), std::move(installed), false, before);
    }
    // Required even when a delta will be used, since a release without a manifest for this
    // platform is refused outright.
    const auto manifest = channel.Manifests.find(platform_);
    if (manifest == channel.Manifests.end()) {
        throw UpdateRefusedException("release " + channel.Version + " has no " + platform_ +
                                     " build");
    }
    // Before the release data is read, so that a failure there keeps them.
    update_login(channel);
    // The plan's looks at the disk start as soon as the file map is known and
    // run while it is validated; their verdicts count only once it has passed.
    if (const FileRef* delta = DeltaFrom(channel, platform_, installed)) {
        // Dereferencing installed is sound here because DeltaFrom returns a pointer only when
        // there is an installed state.
        const DeltaManifest changes = ReadDeltaAsync(*delta, channel, *installed, cancel);
        FileMap files = ApplyDelta(*installed->Files, changes);
        auto judging = StartJudging(folder, files, installed);
        Validate::Files(files);
        Log("delta from " + installed->Version + ": " + Decimal(changes.Changed->size()) +
            " changed, " + Decimal(changes.Removed->size()) + " removed");
        // Waits for the disk checks to end. The file map and the installed state are moved into
        // the plan only after this, not while the judging may still be at work on them.
        const std::vector<PlanVerdict> verdicts = judging.get();
        // A delta brings no pack list, so the plan gets an empty one.
        return Plan(std::move(channel), std::move(installed), std::move(files), {}, verdicts,
                    before);
    }
    // Judging starts before validation, when a manifest may still lack its files; this empty map
    // stands in for them. Being static, it stays valid for as long as the judging runs.
    static const FileMap kNoFiles;
    Manifest full = ReadManifestAsync(manifest->second, cancel);
    auto judging = StartJudging(folder, full.Files ? *full.Files : kNoFiles, installed);
    // The dereferences of Files and Packs below rely on this having passed.
    Validate::Manifest(full, platform_, channel.Version);
    Log("manifest " + channel.Version + ": " + Decimal(full.Files->size()) + " files");
    const std::vector<PlanVerdict> verdicts = judging.get();
    return Plan(std::move(channel), std::move(installed), std::move(*full.Files),
                std::move(*full.Packs), verdicts, before);
}

// The digest is checked on the compressed bytes, before anything is unpacked. Validation gets both
// versions, since a delta fits only the release it starts from.
DeltaManifest Installer::ReadDeltaAsync(const FileRef& ref, const ChannelFile& channel,
                                        const InstalledState& installed,
                                        const std::stop_token& cancel) {
    const Bytes json = Zstd::Decompress(ReadPinnedAsync(ref, cancel), kMaxDeltaBytes);
    auto delta = Format::Read<DeltaManifest>(json);
    Validate::Delta(delta, platform_, channel.Version, installed.Version);
    return delta;
}

// Returns the manifest unvalidated, unlike ReadDeltaAsync, so that the caller can start judging
// first and validate meanwhile.
Manifest Installer::ReadManifestAsync(const FileRef& ref, const std::stop_token& cancel) {
    const Bytes json = Zstd::Decompress(ReadPinnedAsync(ref, cancel), kMaxManifestBytes);
    return Format::Read<Manifest>(json);
}

}  // namespace aw
