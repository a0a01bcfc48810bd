#include <algorithm>
#include <cstdint>
#include <future>
#include <vector>

#include "updates/install/FolderScan.h"
#include "updates/install/ForeignLinks.h"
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

// The length of the regular file at `path`, or none: what the scan saw
// there, or where it did not look (behind a link of the releases' own), what
// the disk says.
std::optional<std::int64_t> LengthAt(const PathRules::Resolver& in_folder, const std::string& path,
                                     const std::optional<EntryStatus>& seen) {
    if (!seen) {
        return FileSystem::FileLength(in_folder.Resolve(path));
    }
    if (seen->Kind != EntryKind::File) {
        return std::nullopt;
    }
    return seen->Size;
}

PlanVerdict Judge(const PathRules::Resolver& in_folder, const std::string& path,
                  const FileEntry& entry, const FileEntry* old,
                  const std::optional<EntryStatus>& seen) {
    if (entry.Link) {
        return PlanVerdict::Keep;  // links are made in place, never downloaded
    }
    const std::optional<std::int64_t> length = LengthAt(in_folder, path, seen);
    // A seed is the player's to change once it exists: never fetched again.
    if (entry.Seed.value_or(false) && length) {
        return old == nullptr || old->Sha256 != entry.Sha256 ? PlanVerdict::KeepChangedSeed
                                                             : PlanVerdict::Keep;
    }
    // Digest and length only; hashing every file is repair's job.
    if (old != nullptr && old->Sha256 == entry.Sha256 && length == entry.Size) {
        return PlanVerdict::Keep;
    }
    // The download takes a patch only from the installed file, and one that
    // is missing or of another length cannot be it.
    return old != nullptr && length == old->Size ? PlanVerdict::Fetch : PlanVerdict::FetchWhole;
}

// The verdicts on `files`, in map order, from one scan of the folder along
// the paths of both releases, which also finds the places that the update
// must not go through: their refusal is thrown after the scan's own
// failures, as the verdicts would meet them first.
std::vector<PlanVerdict> JudgeAll(const std::string& folder, const FileMap& files,
                                  const std::optional<InstalledState>& installed,
                                  std::int32_t workers, bool fold_case) {
    const FolderScan scan(folder, {&files, installed ? &*installed->Files : nullptr}, fold_case,
                          workers);
    ForeignLinks::Refuse(folder, scan);
    const PathRules::Resolver in_folder(folder);
    std::vector<PlanVerdict> verdicts;
    verdicts.reserve(files.size());
    std::size_t index = 0;
    for (const auto& [path, entry] : files) {
        verdicts.push_back(Judge(in_folder, path, entry, Find(installed, path), scan.At(index++)));
    }
    return verdicts;
}

}  // namespace

std::future<std::vector<PlanVerdict>> Installer::StartJudging(
    const std::string& folder, const FileMap& files,
    const std::optional<InstalledState>& installed) const {
    return std::async(std::launch::async, [&folder, &files, &installed, this] {
        return JudgeAll(folder, files, installed, parallelism_, WindowsRules());
    });
}

UpdatePlan Installer::Plan(ChannelFile channel, std::optional<InstalledState> installed,
                           FileMap files, std::vector<PackRef> packs,
                           const std::vector<PlanVerdict>& verdicts, InstallCounts counts) {
    UpdatePlan plan;
    plan.Channel = std::move(channel);
    plan.Installed = std::move(installed);
    plan.CountsAtCheck = counts;
    std::int64_t fetch_bytes = 0;
    for (std::size_t index = 0; index < verdicts.size(); ++index) {
        if (verdicts[index] == PlanVerdict::KeepChangedSeed) {
            ++plan.SeedsKept;
        } else if (verdicts[index] != PlanVerdict::Keep) {
            const auto& [path, entry] = *(files.begin() + static_cast<std::ptrdiff_t>(index));
            plan.ToFetch.emplace(path, entry);
            fetch_bytes += verdicts[index] == PlanVerdict::FetchWhole
                               ? entry.Z
                               : FetchBytes(entry, Find(plan.Installed, path));
        }
    }
    if (!plan.Installed && !packs.empty()) {
        for (const PackRef& pack : packs) {
            plan.DownloadBytes += pack.Size;
        }
        plan.Packs = std::move(packs);
    } else {
        plan.DownloadBytes = fetch_bytes;
    }
    plan.Files = std::move(files);
    return plan;
}

UpdatePlan Installer::Done(ChannelFile channel, std::optional<InstalledState> installed,
                           bool up_to_date, InstallCounts counts) {
    UpdatePlan plan;
    plan.CountsAtCheck = counts;
    plan.Files = installed ? *installed->Files : FileMap();
    plan.Channel = std::move(channel);
    plan.Installed = std::move(installed);
    plan.UpToDate = up_to_date;
    plan.Skipped = !up_to_date;
    return plan;
}

}  // namespace aw
