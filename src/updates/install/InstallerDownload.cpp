#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "updates/base/Errors.h"
#include "updates/base/Parallel.h"
#include "updates/install/Installer.h"
#include "updates/install/OwnerRefusal.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

using Item = std::pair<const std::string, FileEntry>;

// The staging folders of other releases, and what repair and rollback left
// in the staging root, go before a release is staged. The root is never
// listed through a link, and what is deleted is never followed.
void RemoveOtherStaging(const std::string& root, const std::string& keep,
                        const std::stop_token& cancel) {
    if (!FileSystem::DirectoryExists(root)) {
        return;
    }
    for (const std::string& name : FileSystem::ListDirectoriesNotFollowing(root)) {
        if (name != keep) {
            FileSystem::RemoveTree(FileSystem::ListedPath(root, name), cancel);
        }
    }
}

// The entries grouped by content, groups in the order of their first entry.
// Entries of one content share their names in the download folder (object
// and patch files are named by digest), so one worker fetches a group's
// entries one after the other and no two workers race for one file.
std::vector<std::vector<const Item*>> ByContent(const std::vector<const Item*>& items) {
    std::vector<std::vector<const Item*>> groups;
    std::unordered_map<std::string_view, std::size_t> group_of;
    for (const Item* item : items) {
        const auto [group, added] = group_of.try_emplace(item->second.Sha256, groups.size());
        if (added) {
            groups.emplace_back();
        }
        groups[group->second].push_back(item);
    }
    return groups;
}

}  // namespace

void Installer::DownloadAsync(const std::string& folder, const UpdatePlan& plan,
                              const ProgressSink& progress, const std::stop_token& cancel) {
    const std::string root = StagingRoot(folder);
    const std::string stage = FileSystem::Join(root, plan.Channel.Version);
    try {
        RemoveOtherStaging(root, plan.Channel.Version, cancel);
    } catch (const AccessDeniedError& error) {
        // What another user's run left, where this user may not delete it.
        std::vector<std::string> left;
        for (const std::string& name : FileSystem::ListDirectories(root)) {
            left.push_back(FileSystem::ListedPath(root, name));
        }
        left.push_back(root);
        left.push_back(StateFolder(folder));
        OwnerRefusal::Rethrow(error, left);
    }
    const std::string files = FileSystem::Join(stage, "files");
    const std::string download = FileSystem::Join(stage, "download");
    std::vector<const Item*> missing = Missing(files, plan.ToFetch, cancel);
    const auto needed = [&] {
        return RoomNeeded(folder, download, missing, plan.Packs, plan.Installed);
    };
    // Before the first byte: a run that cannot finish on this disk changes
    // nothing, rather than filling the disk and failing on the way.
    RequireRoom(root, needed());
    try {
        FileSystem::CreateDirectories(files);
        FileSystem::CreateDirectories(download);
    } catch (const AccessDeniedError& error) {
        OwnerRefusal::Rethrow(error, {download, files, stage, root, StateFolder(folder)});
    }
    Meter meter(progress, plan.DownloadBytes);
    GivingBackRoom(
        root, download,
        [&] {
            missing = Missing(files, plan.ToFetch, cancel);
            return needed();
        },
        [&] {
            if (!missing.empty()) {
                std::unordered_set<std::string_view> from_packs;
                for (const PackRef& pack : plan.Packs) {
                    from_packs.merge(
                        FetchPackAsync(pack, files, download, plan.ToFetch, meter, cancel));
                }
                // What a pack staged was verified as it was written, and
                // nothing else changed, so this is what a second look would
                // find, without reading every staged file again.
                std::erase_if(missing,
                              [&](const Item* item) { return from_packs.contains(item->first); });
            }
            FetchFilesAsync(folder, files, download, missing, plan.Installed, meter, cancel);
        });
    FileSystem::RemoveTree(download, cancel);
    meter.Finish();
}

void Installer::FetchFilesAsync(const std::string& folder, const std::string& files_dir,
                                const std::string& download_dir,
                                const std::vector<const Item*>& items,
                                const std::optional<InstalledState>& installed, Meter& meter,
                                const std::stop_token& cancel) {
    const auto groups = ByContent(items);
    Parallel::ForEach(groups.size(), parallelism_, cancel,
                      [&](std::size_t group, const std::stop_token& token) {
                          for (const Item* item : groups[group]) {
                              FetchFileAsync(folder, files_dir, download_dir, item->first,
                                             item->second, installed, meter, token);
                          }
                      });
}

std::vector<const Item*> Installer::Missing(const std::string& files_dir,
                                            const std::map<std::string, FileEntry>& to_fetch,
                                            const std::stop_token& cancel) const {
    const std::vector<const Item*> items = [&] {
        std::vector<const Item*> all;
        all.reserve(to_fetch.size());
        for (const Item& item : to_fetch) {
            all.push_back(&item);
        }
        return all;
    }();
    // One element per entry, each written by one thread only (std::vector<bool>
    // packs its elements into shared words).
    std::vector<char> missing(items.size(), 0);
    const PathRules::Resolver staged(files_dir);
    Parallel::ForEach(
        items.size(), parallelism_, cancel, [&](std::size_t index, const std::stop_token&) {
            missing[index] = !Verified(staged.Resolve(items[index]->first), items[index]->second);
        });
    std::vector<const Item*> result;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (missing[index] != 0) {
            result.push_back(items[index]);
        }
    }
    return result;
}

}  // namespace aw
