#include "updates/install/JournalFolders.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/format/ReleaseVersion.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw::JournalFolders {

namespace {

// The folder of `root` named `prefix` and a release version; none when
// `version` is none or no release version, which could name any folder.
std::optional<std::string> VersionFolder(const std::string& root,
                                         const std::optional<std::string>& version,
                                         std::string_view prefix = {}) {
    if (!version || !ReleaseVersion::Parse(*version)) {
        return std::nullopt;
    }
    return FileSystem::Join(root, std::string(prefix) + *version);
}

std::optional<std::string> Files(const std::optional<std::string>& staged) {
    return staged ? std::optional(FileSystem::Join(*staged, "files")) : std::nullopt;
}

// The source and backup folders that the engine makes in `folder` for a
// journal of this kind, from, and to; none where no folder of its own fits.
struct OwnFolders {
    std::optional<std::string> Source;
    std::optional<std::string> Backup;
};

OwnFolders Own(const std::string& folder, const std::string& journal_path, const Journal& journal) {
    const std::string staging = Installer::StagingRoot(folder);
    const std::string backups = Installer::BackupRoot(folder);
    if (journal.Kind == "update") {
        return {Files(VersionFolder(staging, journal.To)),
                journal.From ? VersionFolder(backups, journal.From)
                             : FileSystem::Join(backups, "before-install")};
    }
    if (journal.Kind == "rollback") {
        return {VersionFolder(backups, journal.To),
                VersionFolder(staging, journal.From, "rolled-back-")};
    }
    if (journal.Kind == "repair") {
        return {FileSystem::Join(FileSystem::Join(staging, "repair"), "files"),
                FileSystem::Join(backups, "repair")};
    }
    throw InvalidDataError(journal_path + ": \"" + Unicode::Printable(journal.Kind) +
                           "\" is not a kind of change this launcher makes");
}

// True when a symbolic link or junction stands at `full` (a Resolver prefix)
// or at one of the `depth` - 1 folders above it: what is reached through one
// may lie anywhere.
bool LinkOnTheWay(const std::string& full, std::size_t depth) {
    const char separator = FileSystem::Separator();
    for (std::size_t end = full.size() - 1; depth > 0; --depth) {
        if (FileSystem::ReadLink(full.substr(0, end))) {
            return true;
        }
        end = full.rfind(separator, end - 1);
    }
    return false;
}

// Whether `named` is the folder `own` of the client folder `folder`, reached
// from there through real folders only. Where case is folded, both spellings
// are walked: a folder of another case could still be another folder there.
bool IsOwn(const std::string& folder, const std::string& named, const std::string& own,
           bool fold_case) {
    const std::string root = PathRules::Resolver(folder).Prefix();
    const std::string given = PathRules::Resolver(named).Prefix();
    const std::string expected = PathRules::Resolver(own).Prefix();
    if (given != expected && !(fold_case && Unicode::EqualsIgnoreCase(given, expected))) {
        return false;
    }
    // No character folds into a separator, so both have as many folders.
    const auto depth = static_cast<std::size_t>(
        std::count(expected.begin() + static_cast<std::ptrdiff_t>(root.size()), expected.end(),
                   FileSystem::Separator()));
    return !LinkOnTheWay(expected, depth) && (given == expected || !LinkOnTheWay(given, depth));
}

void RequireOwn(const std::string& folder, const std::string& journal_path,
                const std::string& named, const std::optional<std::string>& own, bool fold_case) {
    if (!own || !IsOwn(folder, named, *own, fold_case)) {
        throw InvalidDataError(journal_path + ": the folder " + Unicode::Printable(named) +
                               " is not one of this client folder's own");
    }
}

// PathRules::Check with the journal named in its message.
void CheckPath(const std::string& journal_path, const std::string& path) {
    try {
        PathRules::Check(path);
    } catch (const InvalidDataError& error) {
        throw InvalidDataError(journal_path + ": " + error.what());
    }
}

// Every path that the steps and the final marks act on; a refusal here comes
// before the first step rather than half-way.
void RequirePaths(const std::string& journal_path, const Journal& journal) {
    // ReadJournal makes sure of the steps and the state.
    for (const JournalStep& step : *journal.Steps) {
        CheckPath(journal_path, step.Path);
        if (!step.Link) {
            continue;
        }
        if (const auto reason = PathRules::LinkProblem(step.Path, *step.Link)) {
            throw InvalidDataError(journal_path + ": refused link \"" +
                                   Unicode::Printable(step.Path) + "\": " + *reason);
        }
    }
    for (const auto& item : *journal.State->Files) {
        CheckPath(journal_path, item.first);
    }
}

}  // namespace

void Require(const std::string& folder, const std::string& journal_path, const Journal& journal,
             bool fold_case) {
    const OwnFolders own = Own(folder, journal_path, journal);
    RequireOwn(folder, journal_path, journal.Source, own.Source, fold_case);
    RequireOwn(folder, journal_path, journal.Backup, own.Backup, fold_case);
    RequirePaths(journal_path, journal);
}

}  // namespace aw::JournalFolders
