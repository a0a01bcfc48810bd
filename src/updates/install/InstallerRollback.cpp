#include <algorithm>
#include <vector>

#include "updates/base/DateTimeOffset.h"
#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"
#include "updates/format/ReleaseVersion.h"
#include "updates/install/FolderLock.h"
#include "updates/install/ForeignLinks.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

// "backup" for what the restored release lacks, then its links and the files
// its backup holds; a file the backup lacks did not change and stays.
std::vector<JournalStep> RollbackSteps(const FileMap& current, const FileMap& restored,
                                       const std::string& source) {
    std::vector<JournalStep> steps;
    for (const auto* item : SortedByPath(current)) {
        if (!restored.contains(item->first)) {
            steps.push_back({"backup", item->first, std::nullopt});
        }
    }
    const PathRules::Resolver in_source(source);
    for (const auto* item : SortedByPath(restored)) {
        const auto& [path, entry] = *item;
        if (entry.Link) {
            steps.push_back({"link", path, entry.Link});
        } else if (FileSystem::FileExists(in_source.Resolve(path))) {
            steps.push_back({"install", path, std::nullopt});
        }
    }
    return steps;
}

}  // namespace

std::string Installer::Rollback(const std::string& folder) {
    RefuseGitCheckout(folder);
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
    const auto no_backup = [&] {
        return InvalidOperationError(folder + ": no backup of the release before " +
                                     current->Version);
    };
    // A Previous that is no release version would name a folder outside the
    // backup root, which the rollback deletes at its end.
    const std::optional<std::string>& previous = current->Previous;
    if (!previous || !ReleaseVersion::Parse(*previous)) {
        throw no_backup();
    }
    const std::string source = FileSystem::Join(BackupRoot(folder), *previous);
    const std::string backup_state = FileSystem::Join(source, "installed.json");
    std::optional<InstalledState> restored;
    if (FileSystem::FileExists(backup_state)) {
        restored = ReadInstalledFile(backup_state);
    }
    if (!restored) {
        throw no_backup();
    }
    ForeignLinks::Refuse(folder, {&*current->Files, &*restored->Files}, WindowsRules());
    const std::string aside =
        FileSystem::Join(StagingRoot(folder), "rolled-back-" + current->Version);
    std::vector<JournalStep> steps = RollbackSteps(*current->Files, *restored->Files, source);
    std::vector<std::string> skip = ReadSkipped(folder);
    if (std::ranges::find(skip, current->Version) == skip.end()) {
        skip.push_back(current->Version);
    }
    restored->Installed = DateTimeOffset::UtcNow();
    const std::string version = restored->Version;
    Run(folder, Journal{1, "rollback", current->Version, version, source, aside, std::move(steps),
                        std::move(restored), std::move(skip)});
    return version;
}

}  // namespace aw
