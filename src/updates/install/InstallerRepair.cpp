/*
 * Restores an installed release in its folder without changing its version, and fetches release
 * objects into a folder for that repair and for a rollback. RepairAsync holds the folder's lock
 * while it compares the files, links and executable bits with the installed state. Broken files
 * are fetched into staging first, and only then does a journal put them in place and correct the
 * links and bits. A failed download therefore ends the repair before its journal runs.
 */
#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/install/ForeignLinks.h"
#include "updates/install/Installer.h"
#include "updates/install/JournalPaths.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/FallbackSource.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

// The links of the release whose path holds anything but that link, in the
// order of installed.json.
std::vector<std::pair<std::string, std::string>> WrongLinks(const std::string& folder,
                                                            const FileMap& files) {
    const PathRules::Resolver in_folder(folder);
    std::vector<std::pair<std::string, std::string>> wrong;
    for (const auto& [path, entry] : files) {
        if (entry.Link && FileSystem::ReadLink(in_folder.Resolve(path)) != entry.Link) {
            wrong.emplace_back(path, *entry.Link);
        }
    }
    return wrong;
}

// The files of the release (links and seeds aside) whose content matched
// but whose executable bit is not the one their entry asks for. They need no
// step: the journal sets every file's bit.
std::vector<std::string> WrongMarks(const std::string& folder, const FileMap& files,
                                    const std::map<std::string, FileEntry>& broken) {
    const PathRules::Resolver in_folder(folder);
    std::vector<std::string> wrong;
    for (const auto& [path, entry] : files) {
        // A broken path is left out because its install step brings a new file, and Repaired would
        // otherwise list the path twice.
        if (!broken.contains(path) && JournalPaths::Marked(path, entry, {}) &&
            JournalPaths::MarkDiffers(in_folder.Resolve(path), entry.Exec == true)) {
            wrong.push_back(path);
        }
    }
    return wrong;
}

// What the repair reports: the broken files and those of a wrong mark in
// ordinal order, then the wrong links.
std::vector<std::string> Repaired(
    const std::map<std::string, FileEntry>& broken, std::vector<std::string> wrong_marks,
    const std::vector<std::pair<std::string, std::string>>& wrong_links) {
    std::vector<std::string> repaired = std::move(wrong_marks);
    for (const auto& [path, entry] : broken) {
        repaired.push_back(path);
    }
    // Sorted before the links are appended, so that these stay a separate group at the end in
    // their own order.
    std::ranges::sort(repaired);
    for (const auto& [path, link] : wrong_links) {
        repaired.push_back(path);
    }
    return repaired;
}

// Unlike a rollback, this needs no "backup" step: the release stays the same, so no path drops out
// of it. With broken files b and a and a wrong link c, the steps are install a, install b, link c.
std::vector<JournalStep> RepairSteps(
    const std::map<std::string, FileEntry>& broken,
    const std::vector<std::pair<std::string, std::string>>& wrong_links) {
    std::vector<JournalStep> steps;
    for (const auto& [path, entry] : broken) {
        steps.push_back({"install", path, std::nullopt});
    }
    for (const auto& [path, link] : wrong_links) {
        steps.push_back({"link", path, link});
    }
    return steps;
}

}  // namespace

std::vector<std::string> Installer::RepairAsync(const std::string& folder,
                                                const ProgressSink& progress,
                                                const std::stop_token& cancel) {
    RefuseGitCheckout(folder);
    RequireStateFolder(folder);
    const FolderLock lock = FolderLock::Take(folder);
    // Must run under the lock and before ReadInstalled, so that the state read below is the one
    // that recovery leaves.
    Recover(folder);
    const std::optional<InstalledState> installed = ReadInstalled(folder);
    if (!installed) {
        throw InvalidOperationError(folder + ": nothing is installed");
    }
    // Files can be dereferenced from here on, since ReadInstalled throws when the state lacks it.
    ForeignLinks::Refuse(folder, {&*installed->Files}, WindowsRules());
    const std::map<std::string, FileEntry> broken =
        CheckFilesAsync(folder, *installed, progress, cancel);
    const auto wrong_links = WrongLinks(folder, *installed->Files);
    std::vector<std::string> wrong_marks;
    if (!WindowsRules()) {
        wrong_marks = WrongMarks(folder, *installed->Files, broken);
    }
    if (broken.empty() && wrong_links.empty() && wrong_marks.empty()) {
        return {};
    }

    const std::string root = FileSystem::Join(StagingRoot(folder), "repair");
    const std::string files = FileSystem::Join(root, "files");
    // No installed state: a damaged file is no base for a patch.
    FetchObjectsAsync(folder, files, FileSystem::Join(root, "download"), broken, progress, cancel);
    // Runs even with no steps, when only executable bits are wrong. Both versions are the
    // installed one.
    Run(folder, Journal{1, "repair", installed->Version, installed->Version, files,
                        FileSystem::Join(BackupRoot(folder), "repair"),
                        RepairSteps(broken, wrong_links), *installed, std::nullopt});
    return Repaired(broken, std::move(wrong_marks), wrong_links);
}

void Installer::FetchObjectsAsync(const std::string& folder, const std::string& files_dir,
                                  const std::string& download_dir,
                                  const std::map<std::string, FileEntry>& entries,
                                  const ProgressSink& progress, const std::stop_token& cancel) {
    // The choice between a saved and the built-in address is made by a
    // channel read, before anything is downloaded.
    if (const auto* fallback = dynamic_cast<const FallbackSource*>(source_.get());
        !entries.empty() && fallback != nullptr && !fallback->Decided()) {
        // Called for its effect on the source alone; the result is dropped.
        ReadChannelAsync(cancel);
    }
    // Pointers into the caller's map, which must stay unchanged until the fetch ends.
    std::vector<const std::pair<const std::string, FileEntry>*> items;
    for (const auto& item : entries) {
        items.push_back(&item);
    }
    // A function because GivingBackRoom asks again after a full disk, when less may be left to
    // download. One file with Size 10000 and Z 4000, nothing fetched yet, needs 1048576 + 14096 +
    // 8096 = 1070768 bytes.
    const auto needed = [&] { return RoomNeeded(folder, download_dir, items, {}, std::nullopt); };
    // Comes before the folders are made, so a refusal leaves no new ones behind.
    RequireRoom(files_dir, needed());
    FileSystem::CreateDirectories(files_dir);
    FileSystem::CreateDirectories(download_dir);
    // The 64-bit start value sets the type of the sum; a plain 0 would add in int and cut large
    // totals.
    Meter meter(progress, std::accumulate(entries.begin(), entries.end(), std::int64_t{0},
                                          [](std::int64_t sum, const auto& item) {
                                              return sum + item.second.Z;
                                          }));
    GivingBackRoom(files_dir, download_dir, needed, [&] {
        FetchFilesAsync(folder, files_dir, download_dir, items, std::nullopt, meter, cancel);
    });
    meter.Finish();
}

}  // namespace aw
