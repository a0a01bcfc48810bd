#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "updates/base/DateTimeOffset.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"
#include "updates/format/ReleaseVersion.h"
#include "updates/install/FolderLock.h"
#include "updates/install/ForeignLinks.h"
#include "updates/install/Installer.h"
#include "updates/install/PlayerFiles.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

// Where each file of the restored release comes from.
struct RollbackFiles {
    // The paths whose file the backup holds (or will, once fetched).
    std::set<std::string> FromBackup;
    // The files that the backup lacks or holds in another form, and that the
    // folder does not hold either: fetched into the backup before anything
    // moves.
    std::map<std::string, FileEntry> ToFetch;
};

// True when the folder holds, at `path`, the file that both releases list
// alike: nothing to restore. Digest and length only, as the update check
// judges it.
bool SameInPlace(const PathRules::Resolver& in_folder, const FileMap& current,
                 const std::string& path, const FileEntry& entry) {
    const auto now = current.find(path);
    return now != current.end() && !now->second.Link && now->second.Sha256 == entry.Sha256 &&
           FileSystem::FileLength(in_folder.Resolve(path)) == entry.Size;
}

// "backup" for what the restored release lacks, then its links and the files
// that come from the backup.
std::vector<JournalStep> RollbackSteps(const FileMap& current, const FileMap& restored,
                                       const std::set<std::string>& from_backup) {
    std::vector<JournalStep> steps;
    for (const auto* item : SortedByPath(current)) {
        if (!restored.contains(item->first)) {
            steps.push_back({"backup", item->first, std::nullopt});
        }
    }
    for (const auto* item : SortedByPath(restored)) {
        const auto& [path, entry] = *item;
        if (entry.Link) {
            steps.push_back({"link", path, entry.Link});
        } else if (from_backup.contains(path)) {
            steps.push_back({"install", path, std::nullopt});
        }
    }
    return steps;
}

// The files of the restored release that are neither links nor seeds. A
// seed is the player's: what the update set aside of it comes back from the
// backup, and where it set nothing aside the player's copy stays.
std::map<std::string, FileEntry> Wanted(const FileMap& restored, const std::string& source,
                                        RollbackFiles& files) {
    std::map<std::string, FileEntry> wanted;
    const PathRules::Resolver in_source(source);
    for (const auto& [path, entry] : restored) {
        if (entry.Link) {
            continue;
        }
        if (entry.Seed == true) {
            if (FileSystem::FileExists(in_source.Resolve(path))) {
                files.FromBackup.insert(path);
            }
            continue;
        }
        wanted.emplace(path, entry);
    }
    return wanted;
}

// Sorts the `wanted` files by where they come from. The backup holds what
// the update displaced, which is the restored release's file only where it
// still verifies (`unverified` are the others): a file that the player had
// deleted was never backed up, and a pipe or a changed file in its place was
// backed up as it was.
void Sort(const std::string& folder, const FileMap& current,
          std::map<std::string, FileEntry> wanted, const std::set<std::string>& unverified,
          RollbackFiles& files) {
    const PathRules::Resolver in_folder(folder);
    for (auto& [path, entry] : wanted) {
        if (!unverified.contains(path)) {
            files.FromBackup.insert(path);
        } else if (!SameInPlace(in_folder, current, path, entry)) {
            files.FromBackup.insert(path);
            files.ToFetch.emplace(path, std::move(entry));
        }
    }
}

// The backup that a rollback of `current` restores, and the state it holds.
// Throws InvalidOperationError when there is none.
std::pair<std::string, InstalledState> RestoreSource(const std::string& folder,
                                                     const InstalledState& current) {
    const auto no_backup = [&] {
        return InvalidOperationError(folder + ": no backup of the release before " +
                                     current.Version);
    };
    // A Previous that is no release version would name a folder outside the
    // backup root, which the rollback deletes at its end.
    const std::optional<std::string>& previous = current.Previous;
    if (!previous || !ReleaseVersion::Parse(*previous)) {
        throw no_backup();
    }
    std::string source = FileSystem::Join(Installer::BackupRoot(folder), *previous);
    const std::string backup_state = FileSystem::Join(source, "installed.json");
    std::optional<InstalledState> restored;
    if (FileSystem::FileExists(backup_state)) {
        restored = Installer::ReadInstalledFile(backup_state);
    }
    if (!restored) {
        throw no_backup();
    }
    return {std::move(source), std::move(*restored)};
}

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
    return Decimal(static_cast<std::int64_t>(count)) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string Installer::Rollback(const std::string& folder) {
    RefuseGitCheckout(folder);
    RequireStateFolder(folder);
    FolderLock lock = FolderLock::Take(folder);
    // A rollback that was cut off is the step back the caller asks for once
    // more: finishing it is all there is to do.
    if (const std::optional<Journal> finished = FinishInterrupted(folder);
        finished && finished->Kind == "rollback") {
        return finished->To;
    }
    const std::optional<InstalledState> current = ReadInstalled(folder);
    if (!current) {
        throw InvalidOperationError(folder + ": nothing is installed");
    }
    auto [source, restored] = RestoreSource(folder, *current);
    ForeignLinks::Refuse(folder, {&*current->Files, &*restored.Files}, WindowsRules());
    RollbackFiles files;
    std::map<std::string, FileEntry> wanted = Wanted(*restored.Files, source, files);
    std::set<std::string> unverified;
    for (const auto* item : Missing(source, wanted, {})) {
        unverified.insert(item->first);
    }
    Sort(folder, *current->Files, std::move(wanted), unverified, files);
    std::vector<JournalStep> steps =
        RollbackSteps(*current->Files, *restored.Files, files.FromBackup);
    PlayerFiles::Refuse(folder, steps, *current->Files, *restored.Files, WindowsRules(),
                        restored.Version, "roll back");
    FetchIntoBackup(folder, source, restored.Version, files.ToFetch);

    const std::string aside =
        FileSystem::Join(StagingRoot(folder), "rolled-back-" + current->Version);
    std::vector<std::string> skip = ReadSkipped(folder);
    if (std::ranges::find(skip, current->Version) == skip.end()) {
        skip.push_back(current->Version);
    }
    restored.Installed = DateTimeOffset::UtcNow();
    const std::string version = restored.Version;
    Run(folder, Journal{1, "rollback", current->Version, version, source, aside, std::move(steps),
                        std::move(restored), std::move(skip)});
    return version;
}

void Installer::FetchIntoBackup(const std::string& folder, const std::string& source,
                                const std::string& version,
                                const std::map<std::string, FileEntry>& entries) {
    if (entries.empty()) {
        return;
    }
    Log("rollback: fetching " + Counted(entries.size(), "file", "files") + " of " + version +
        " that its backup lacks");
    // Its own folder in the staging root, which the next download clears
    // when a failure leaves it.
    const std::string download = FileSystem::Join(StagingRoot(folder), "rollback");
    try {
        FetchObjectsAsync(folder, source, download, entries, {}, {});
    } catch (const Error&) {
        Log("rollback: nothing was changed");
        throw;
    }
    FileSystem::RemoveTree(download);
}

}  // namespace aw
