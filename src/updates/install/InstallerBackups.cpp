#include <algorithm>
#include <chrono>
#include <vector>

#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw {

void Installer::PruneBackups(const std::string& folder, const std::string& keep) {
    const std::string root = BackupRoot(folder);
    if (!FileSystem::DirectoryExists(root)) {
        return;
    }
    struct Backup {
        std::string Path;
        std::chrono::system_clock::time_point Written;
    };
    const std::string kept = FileSystem::FullPath(keep);
    std::vector<Backup> backups;
    for (const std::string& name : FileSystem::ListDirectoriesNotFollowing(root)) {
        std::string path = FileSystem::ListedPath(root, name);
        // "repair" gathers what repairs replaced and is never pruned.
        if (name != "repair" && FileSystem::FullPath(path) != kept) {
            const auto written = FileSystem::LastWriteTime(path);
            backups.push_back({std::move(path), written});
        }
    }
    // Newest first; the newest older backup stays so that a second rollback
    // in a row still finds the release before.
    std::ranges::stable_sort(backups, std::ranges::greater(), &Backup::Written);
    for (std::size_t i = 1; i < backups.size(); ++i) {
        // Its state goes first: a backup whose deletion is cut off or refused
        // halfway is then no rollback target, never restored in part.
        const std::string state = FileSystem::Join(backups[i].Path, "installed.json");
        if (FileSystem::FileExists(state)) {
            FileSystem::RemoveFile(state);
        }
        FileSystem::RemoveTree(backups[i].Path);
    }
}

}  // namespace aw
