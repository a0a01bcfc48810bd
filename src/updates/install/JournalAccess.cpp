#include "updates/install/JournalAccess.h"

#include <unordered_set>

#include "updates/base/Errors.h"
#include "updates/install/Installer.h"
#include "updates/install/JournalPaths.h"
#include "updates/platform/FileMarks.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw::JournalAccess {

namespace {

[[noreturn]] void Refuse(const std::string& path) {
    throw AccessDeniedError(path + ": this user may not change it, so nothing was changed");
}

// Refuses an entry whose mark stops what the steps do to it: with
// `adding_only`, entries are only added to the folder at `full`, which an
// append-only folder allows.
void RequireUnmarked(const std::string& full, bool adding_only = false) {
    const FileMarks::Mark mark = FileMarks::MarkOf(full);
    if (mark == FileMarks::Mark::Immutable) {
        throw AccessDeniedError(full +
                                " is marked immutable (chattr +i), which stops any program from "
                                "moving or changing it, so nothing was changed: clear the mark "
                                "with chattr -i as root, then try again");
    }
    if (mark == FileMarks::Mark::AppendOnly && !adding_only) {
        throw AccessDeniedError(full +
                                " is marked append-only (chattr +a), which stops any program "
                                "from moving or deleting it, so nothing was changed: clear the "
                                "mark with chattr -a as root, then try again");
    }
}

// A folder whose entries a step moves out or deletes (or, with
// `adding_only`, only adds to).
void RequireFolder(const std::string& full, bool adding_only = false) {
    RequireUnmarked(full, adding_only);
    if (!FileSystem::CanChangeEntries(full)) {
        Refuse(full);
    }
}

// The places one journal's steps change, found the way the steps find them.
class Places {
public:
    Places(const std::string& folder, const Journal& journal)
        : journal_(journal),
          root_(FileSystem::FullPath(folder)),
          folder_(folder),
          source_(journal.Source),
          backup_(journal.Backup),
          new_folders_(JournalPaths::FoldersOf(*journal.State->Files)),
          installs_(JournalPaths::PathsOf(*journal.Steps, "install")) {}

    void Step(const JournalStep& step) {
        const std::string target = folder_.Resolve(step.Path);
        if (step.Op == "backup") {
            if (!(new_folders_.contains(step.Path) && JournalPaths::IsFolder(target))) {
                SetAside(step.Path, target);
            }
        } else if (step.Op == "install") {
            const std::string fresh = source_.Resolve(step.Path);
            if (FileSystem::FileExists(fresh)) {
                RequireUnmarked(fresh);
                RequireFolder(FileSystem::Parent(fresh));
                MakeWay(step.Path, target);
            }
        } else if (step.Op == "link") {
            if (!(JournalPaths::UnderFolders(folder_, step.Path) &&
                  FileSystem::ReadLink(target) == step.Link)) {
                MakeWay(step.Path, target);
            }
        }
    }

    // The files whose executable bit the journal sets or clears, where they
    // are when it does: still in the source when a step moves them in.
    void Marks() {
        for (const auto& [path, entry] : *journal_.State->Files) {
            if (!JournalPaths::Marked(path, entry, installs_)) {
                continue;
            }
            const std::string fresh = source_.Resolve(path);
            const std::string file = installs_.contains(path) && FileSystem::FileExists(fresh)
                                         ? fresh
                                         : folder_.Resolve(path);
            if (!JournalPaths::MarkDiffers(file, entry.Exec == true)) {
                continue;
            }
            RequireUnmarked(file);
            if (!FileSystem::CanChangeMode(file)) {
                Refuse(file);
            }
        }
    }

private:
    // What stands at `target` moves into the backup folder: out of its
    // folder, and a folder's own entry for its parent changes with it.
    void SetAside(const std::string& path, const std::string& target) {
        if (!Installer::Present(target) || !JournalPaths::UnderFolders(folder_, path)) {
            return;
        }
        RequireFolder(FileSystem::Parent(target));
        if (JournalPaths::IsFolder(target)) {
            RequireFolder(target);
        } else {
            RequireUnmarked(target);
        }
        RequireFolder(ExistingFolderAbove(backup_.Resolve(path)), true);
    }

    // The place of `target` is cleared (a file or link where a folder above
    // it belongs goes aside, then what stands at `target`), and the folders
    // it lacks are made in the deepest real one above it.
    void MakeWay(const std::string& path, const std::string& target) {
        std::string deepest = root_;
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            const std::string above = path.substr(0, slash);
            const std::string full = folder_.Resolve(above);
            if (!JournalPaths::IsFolder(full)) {
                SetAside(above, full);
                RequireFolder(deepest, true);
                return;
            }
            deepest = full;
        }
        SetAside(path, target);
        RequireFolder(deepest, true);
    }

    // The nearest folder above `full` that exists: where the folders that a
    // move into `full` needs are made.
    static std::string ExistingFolderAbove(const std::string& full) {
        std::string folder = FileSystem::Parent(full);
        while (!folder.empty() && !FileSystem::DirectoryExists(folder)) {
            const std::string parent = FileSystem::Parent(folder);
            if (parent == folder) {
                break;
            }
            folder = parent;
        }
        return folder;
    }

    const Journal& journal_;
    std::string root_;
    PathRules::Resolver folder_;
    PathRules::Resolver source_;
    PathRules::Resolver backup_;
    std::unordered_set<std::string> new_folders_;
    std::unordered_set<std::string> installs_;
};

}  // namespace

void Require(const std::string& folder, const Journal& journal, bool exec_bits) {
    Places places(folder, journal);
    for (const JournalStep& step : *journal.Steps) {
        places.Step(step);
    }
    if (exec_bits) {
        places.Marks();
    }
}

}  // namespace aw::JournalAccess
