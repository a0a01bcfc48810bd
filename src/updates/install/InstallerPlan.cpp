#include <algorithm>
#include <cstdint>
#include <exception>
#include <future>
#include <vector>

#include "updates/base/Parallel.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

// Entries judged by one worker at a time: enough to make handing them out
// cheap, few enough to spread a small release over the workers.
constexpr std::size_t kEntriesPerBlock = 512;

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

PlanVerdict Judge(const PathRules::Resolver& in_folder, const std::string& path,
                  const FileEntry& entry, const FileEntry* old) {
    if (entry.Link) {
        return PlanVerdict::Keep;  // links are made in place, never downloaded
    }
    const std::string target = in_folder.Resolve(path);
    // A seed is the player's to change once it exists: never fetched again.
    if (entry.Seed.value_or(false) && FileSystem::FileExists(target)) {
        return old == nullptr || old->Sha256 != entry.Sha256 ? PlanVerdict::KeepChangedSeed
                                                             : PlanVerdict::Keep;
    }
    // Digest and length only; hashing every file is repair's job.
    const std::optional<std::int64_t> length = FileSystem::FileLength(target);
    if (old != nullptr && old->Sha256 == entry.Sha256 && length == entry.Size) {
        return PlanVerdict::Keep;
    }
    // The download takes a patch only from the installed file, and one that
    // is missing or of another length cannot be it.
    return old != nullptr && length == old->Size ? PlanVerdict::Fetch : PlanVerdict::FetchWhole;
}

// The verdicts on `files`, in map order. Each needs a look at the disk, and
// the looks are independent (and mostly answered from the cache), so blocks
// of entries are judged on up to `workers` threads. A failure is thrown once
// all have ended: the first in map order, as a walk in order would meet it.
std::vector<PlanVerdict> JudgeAll(const std::string& folder, const FileMap& files,
                                  const std::optional<InstalledState>& installed,
                                  std::int32_t workers) {
    const PathRules::Resolver in_folder(folder);
    std::vector<PlanVerdict> verdicts(files.size());
    const std::size_t blocks = (files.size() + kEntriesPerBlock - 1) / kEntriesPerBlock;
    std::vector<std::exception_ptr> failures(blocks);
    // No stop token: like every step of the check but its reads from the
    // server, the looks run to their end (each is quick).
    Parallel::ForEach(blocks, workers, {}, [&](std::size_t block, const std::stop_token&) {
        const std::size_t end = std::min(files.size(), (block + 1) * kEntriesPerBlock);
        try {
            for (std::size_t index = block * kEntriesPerBlock; index < end; ++index) {
                const auto& [path, entry] = *(files.begin() + static_cast<std::ptrdiff_t>(index));
                verdicts[index] = Judge(in_folder, path, entry, Find(installed, path));
            }
        } catch (...) {
            failures[block] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return verdicts;
}

}  // namespace

std::future<std::vector<PlanVerdict>> Installer::StartJudging(
    const std::string& folder, const FileMap& files,
    const std::optional<InstalledState>& installed) const {
    return std::async(std::launch::async, [&folder, &files, &installed, this] {
        return JudgeAll(folder, files, installed, parallelism_);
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
