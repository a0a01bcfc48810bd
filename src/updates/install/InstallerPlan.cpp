#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

const FileEntry* Find(const std::optional<InstalledState>& installed, const std::string& path) {
    if (!installed) {
        return nullptr;
    }
    const auto found = installed->Files->find(path);
    return found == installed->Files->end() ? nullptr : &found->second;
}

// What the download of `entry` moves: the patch from the installed file when
// the release has one, else the compressed object.
std::int64_t FetchBytes(const FileEntry& entry, const FileEntry* old) {
    return old != nullptr ? PatchSize(entry, old->Sha256).value_or(entry.Z) : entry.Z;
}

}  // namespace

UpdatePlan Installer::Plan(const std::string& folder, ChannelFile channel,
                           std::optional<InstalledState> installed, FileMap files,
                           std::vector<PackRef> packs) {
    UpdatePlan plan;
    plan.Channel = std::move(channel);
    plan.Installed = std::move(installed);
    const PathRules::Resolver in_folder(folder);
    for (const auto& [path, entry] : files) {
        if (entry.Link) {
            continue;  // links are made in place, never downloaded
        }
        const std::string target = in_folder.Resolve(path);
        const FileEntry* old = Find(plan.Installed, path);
        // A seed is the player's to change once it exists: never fetched again.
        if (entry.Seed.value_or(false) && FileSystem::FileExists(target)) {
            if (old == nullptr || old->Sha256 != entry.Sha256) {
                ++plan.SeedsKept;
            }
            continue;
        }
        // Digest and length only; hashing every file is repair's job.
        if (old != nullptr && old->Sha256 == entry.Sha256 &&
            FileSystem::FileLength(target) == entry.Size) {
            continue;
        }
        plan.ToFetch.emplace(path, entry);
    }
    if (!plan.Installed && !packs.empty()) {
        for (const PackRef& pack : packs) {
            plan.DownloadBytes += pack.Size;
        }
        plan.Packs = std::move(packs);
    } else {
        for (const auto& [path, entry] : plan.ToFetch) {
            plan.DownloadBytes += FetchBytes(entry, Find(plan.Installed, path));
        }
    }
    plan.Files = std::move(files);
    return plan;
}

UpdatePlan Installer::Done(ChannelFile channel, std::optional<InstalledState> installed,
                           bool up_to_date) {
    UpdatePlan plan;
    plan.Files = installed ? *installed->Files : FileMap();
    plan.Channel = std::move(channel);
    plan.Installed = std::move(installed);
    plan.UpToDate = up_to_date;
    plan.Skipped = !up_to_date;
    return plan;
}

}  // namespace aw
