#include <algorithm>
#include <vector>

#include "updates/base/DateTimeOffset.h"
#include "updates/base/Errors.h"
#include "updates/install/ForeignLinks.h"
#include "updates/install/Installer.h"
#include "updates/install/PlayerFiles.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

// The steps of an update and what they will do to the folder as it is now.
struct UpdateSteps {
    std::vector<JournalStep> Steps;
    std::int32_t Added = 0;
    std::int32_t Replaced = 0;
    std::int32_t Removed = 0;
};

// "install" for every path to fetch, then "backup" for every installed path
// the release drops that is still present.
UpdateSteps PlanSteps(const std::string& folder, const UpdatePlan& plan) {
    const PathRules::Resolver in_folder(folder);
    UpdateSteps update;
    for (const auto& [path, entry] : plan.ToFetch) {
        ++(Installer::Present(in_folder.Resolve(path)) ? update.Replaced : update.Added);
        update.Steps.push_back({"install", path, std::nullopt});
    }
    if (plan.Installed && plan.Installed->Files) {
        for (const auto* item : SortedByPath(*plan.Installed->Files)) {
            const std::string& path = item->first;
            if (!plan.Files.contains(path) && Installer::Present(in_folder.Resolve(path))) {
                update.Steps.push_back({"backup", path, std::nullopt});
                ++update.Removed;
            }
        }
    }
    return update;
}

// Windows does not get links from the engine: a release installs there only
// when each of its links already is in place with exactly its target.
void RefuseMissingLinks(const std::string& folder, const FileMap& files) {
    const PathRules::Resolver in_folder(folder);
    for (const auto* item : SortedByPath(files)) {
        const auto& [path, entry] = *item;
        if (entry.Link && FileSystem::ReadLink(in_folder.Resolve(path)) != entry.Link) {
            throw UpdateRefusedException(path + ": symbolic links are not installed on Windows");
        }
    }
}

}  // namespace

bool Installer::WindowsRules() const noexcept {
    return platform_ == "win-x64";
}

InstallReport Installer::Apply(const std::string& folder, const UpdatePlan& plan) {
    // A link may have been made since the check.
    ForeignLinks::Refuse(folder, {&plan.Files, plan.Installed ? &*plan.Installed->Files : nullptr},
                         WindowsRules());
    const std::string& version = plan.Channel.Version;
    const std::string staged =
        FileSystem::Join(FileSystem::Join(StagingRoot(folder), version), "files");
    if (const auto missing = Missing(staged, plan.ToFetch, {}); !missing.empty()) {
        throw InvalidOperationError(missing.front()->first +
                                    " is not downloaded; download before applying");
    }
    const std::optional<std::string> from =
        plan.Installed ? std::optional(plan.Installed->Version) : std::nullopt;
    const std::string backup =
        FileSystem::Join(BackupRoot(folder), from.value_or("before-install"));
    UpdateSteps update = PlanSteps(folder, plan);
    if (WindowsRules()) {
        RefuseMissingLinks(folder, plan.Files);
    } else {
        for (const auto* item : SortedByPath(plan.Files)) {
            if (item->second.Link) {
                update.Steps.push_back({"link", item->first, item->second.Link});
            }
        }
    }

    if (plan.Installed) {
        PlayerFiles::Refuse(folder, update.Steps, *plan.Installed->Files, plan.Files,
                            WindowsRules(), version, "update");
    }

    FileSystem::CreateDirectories(backup);
    if (plan.Installed) {
        const std::string copy = FileSystem::Join(backup, "installed.json");
        FileSystem::WriteAllBytes(copy, FileSystem::ReadAllBytes(InstalledPath(folder)));
    }
    InstalledState state{
        1, version, plan.Channel.Serial, platform_, DateTimeOffset::UtcNow(), plan.Files, from};
    Run(folder, Journal{1, "update", from, version, staged, backup, std::move(update.Steps),
                        std::move(state), std::nullopt});
    // What the journal could not delete waits for the next pruning.
    CleanUp([&] { PruneBackups(folder, backup); });
    // The counters only grow over the Installer's life; the report tells
    // what they gained in this run, which began with the plan's check.
    const InstallCounts now = Counts();
    const InstallCounts& before = plan.CountsAtCheck;
    return InstallReport{version,
                         from,
                         false,
                         update.Added,
                         update.Replaced,
                         update.Removed,
                         plan.SeedsKept,
                         now.Patched - before.Patched,
                         now.FromPacks - before.FromPacks,
                         now.Downloaded - before.Downloaded};
}

}  // namespace aw
