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

bool SameText(std::string_view left, std::string_view right, bool fold_case) {
    return left == right || (fold_case && Unicode::EqualsIgnoreCase(left, right));
}

// The client folder in which `named` (a Resolver prefix) is the folder whose
// path below its client folder is `below` (the engine's own folder, as a
// Resolver prefix's end); none when `named` ends in no such path. A journal
// names its folders as full paths, so a client folder that was moved or
// renamed finds its own folders under its former place.
std::optional<std::string> FormerFolder(const std::string& named, std::string_view below,
                                        bool fold_case) {
    if (named.size() <= below.size()) {
        return std::nullopt;
    }
    std::string former = named.substr(0, named.size() - below.size());
    if (former.back() != FileSystem::Separator() ||
        !SameText(std::string_view(named).substr(former.size()), below, fold_case)) {
        return std::nullopt;
    }
    return former;
}

// One of a journal's two folders: as the journal names it, and the engine's
// own one for the journal's kind in the client folder where it stands now.
struct Named {
    const std::string& Given;
    const std::optional<std::string>& Own;
};

[[noreturn]] void RefuseNotOwn(const std::string& journal_path, const std::string& named) {
    throw InvalidDataError(journal_path + ": the folder " + Unicode::Printable(named) +
                           " is not one of this client folder's own, so nothing was changed: "
                           "move this journal out of the folder, then repair the client's files");
}

// The client folder's place (a Resolver prefix) when the journal named
// `named` in it; refuses a folder that is no own folder of any place.
std::string FormerOf(const std::string& root, const std::string& journal_path, const Named& named,
                     bool fold_case) {
    if (named.Own) {
        const std::string own = PathRules::Resolver(*named.Own).Prefix();
        if (auto place = FormerFolder(PathRules::Resolver(named.Given).Prefix(),
                                      std::string_view(own).substr(root.size()), fold_case)) {
            return std::move(*place);
        }
    }
    RefuseNotOwn(journal_path, named.Given);
}

// Whether the client folder is where the journal named its folders. Both
// must name one place, or the journal is not one the engine wrote; of two
// places, the one that is not this folder's is named.
bool SamePlace(const std::string& folder, const std::string& journal_path, const Named& source,
               const Named& backup, bool fold_case) {
    const std::string root = PathRules::Resolver(folder).Prefix();
    const std::string source_place = FormerOf(root, journal_path, source, fold_case);
    const std::string backup_place = FormerOf(root, journal_path, backup, fold_case);
    const bool source_here = SameText(source_place, root, fold_case);
    if (!SameText(source_place, backup_place, fold_case)) {
        RefuseNotOwn(journal_path, source_here ? backup.Given : source.Given);
    }
    return source_here;
}

// Refuses when a symbolic link or junction stands on the way from `folder`
// to its own folder `own`, or, where case is folded, to the journal's
// spelling of it in the same place: a folder of another case could still be
// another folder there.
void RequireNoLink(const std::string& folder, const std::string& journal_path, const Named& named,
                   bool same_place) {
    const std::string root = PathRules::Resolver(folder).Prefix();
    const std::string expected = PathRules::Resolver(*named.Own).Prefix();
    const std::string given = PathRules::Resolver(named.Given).Prefix();
    // No character folds into a separator, so both have as many folders.
    const auto depth = static_cast<std::size_t>(
        std::count(expected.begin() + static_cast<std::ptrdiff_t>(root.size()), expected.end(),
                   FileSystem::Separator()));
    if (LinkOnTheWay(expected, depth) ||
        (same_place && given != expected && LinkOnTheWay(given, depth))) {
        throw InvalidDataError(journal_path + ": the folder " + Unicode::Printable(*named.Own) +
                               " is reached through a link, which the installer never changes "
                               "files through, so nothing was changed: replace the link with the "
                               "folder it leads to");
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

Folders Require(const std::string& folder, const std::string& journal_path, const Journal& journal,
                bool fold_case) {
    const OwnFolders own = Own(folder, journal_path, journal);
    const Named source{journal.Source, own.Source};
    const Named backup{journal.Backup, own.Backup};
    const bool same_place = SamePlace(folder, journal_path, source, backup, fold_case);
    RequireNoLink(folder, journal_path, source, same_place);
    RequireNoLink(folder, journal_path, backup, same_place);
    RequirePaths(journal_path, journal);
    return {*own.Source, *own.Backup};
}

}  // namespace aw::JournalFolders
