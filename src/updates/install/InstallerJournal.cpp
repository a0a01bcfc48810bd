#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"
#include "updates/format/ReleaseVersion.h"
#include "updates/install/ForeignLinks.h"
#include "updates/install/Installer.h"
#include "updates/install/JournalAccess.h"
#include "updates/install/JournalFolders.h"
#include "updates/install/JournalMoves.h"
#include "updates/install/JournalPaths.h"
#include "updates/install/StepHook.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

// A point where the crash tests may kill the process; nothing in the product.
void Hook([[maybe_unused]] std::string_view point, [[maybe_unused]] std::string_view path = {}) {
    if constexpr (StepHook::kEnabled) {
        StepHook::Reached(std::string(point) + std::string(path));
    }
}

// The folder of the release path `path`, "" at the top.
std::string_view ParentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// One journal on its way through Execute.
class JournalSteps {
    using In = JournalMoves::In;

public:
    JournalSteps(const std::string& folder, const Journal& journal, bool exec_bits)
        : journal_(journal),
          folder_(folder),
          backup_(journal.Backup),
          moves_(folder, journal.Source, journal.Backup),
          exec_bits_(exec_bits),
          new_folders_(JournalPaths::FoldersOf(*journal.State->Files)),
          installs_(JournalPaths::PathsOf(*journal.Steps, "install")),
          set_asides_(JournalPaths::PathsOf(*journal.Steps, "backup")),
          source_(journal.Source) {}

    void Do(const JournalStep& step) {
        const std::string target = folder_.Resolve(step.Path);
        if (step.Op == "backup") {
            // A removed file whose path the new release uses as a folder was
            // set aside when the folder was made; the folder stays.
            if (!(new_folders_.contains(step.Path) && JournalPaths::IsFolder(target))) {
                SetAside(step.Path, target);
            }
        } else if (step.Op == "install") {
            Install(step.Path, target);
        } else if (step.Op == "link") {
            Link(step, target);
        } else {
            throw InvalidDataError("unknown journal step " + step.Op);
        }
    }

    // Every regular file of the release gets the executable bit that its
    // entry asks for, set or cleared: a file whose content stayed while its
    // mark changed meets no step, and a rollback must take back a mark that
    // the update gave. A seed is the player's once it exists, so it is only
    // marked when this change puts it in place.
    void SetExecutableBits() {
        if (!exec_bits_) {
            return;
        }
        for (const auto& [path, entry] : *journal_.State->Files) {
            const std::string target = folder_.Resolve(path);
            const bool executable = entry.Exec == true;
            if (JournalPaths::Marked(path, entry, installs_) &&
                JournalPaths::MarkDiffers(target, executable)) {
                FileSystem::SetExecutable(target, executable);
                Hook("marked ", path);
            }
        }
    }

private:
    // Moves whatever is at `target` into the backup folder, replacing what an
    // earlier change left there under the same path. What a link or a file
    // above `path` leads to is another path's (a replayed step may meet the
    // link that a later step made), so nothing goes aside through one.
    void SetAside(const std::string& path, const std::string& target) {
        if (JournalPaths::UnderFolders(folder_, path)) {
            MoveToBackup(path, target);
        }
    }

    // SetAside for a path whose existing folders above are known to be real
    // ones.
    void MoveToBackup(const std::string& path, const std::string& target) {
        if (!Installer::Present(target)) {
            return;
        }
        moves_.CreateFolders(In::Backup, ParentOf(path));
        MoveAside(path, target, backup_.Resolve(path));
        Hook("set aside ", path);
    }

    // Moves what is at `path` in the client folder (at the full path
    // `from_full`) to `path` in the backup folder (at `to_full`), replacing
    // what is there, except that a folder meets a folder by moving its
    // entries into it: what a step of this change set aside from the folder
    // before (a removed file of a folder that becomes a link) stays in the
    // backup. The entries go by their listed names exactly, whatever the
    // system's path rules make of them.
    void MoveAside(const std::string& path, const std::string& from_full,
                   const std::string& to_full) const {
        if (JournalPaths::IsFolder(from_full) && JournalPaths::IsFolder(to_full)) {
            for (const std::string& name : FileSystem::ListEntries(from_full)) {
                MoveAside(path + "/" + name, FileSystem::ListedPath(from_full, name),
                          FileSystem::ListedPath(to_full, name));
            }
            moves_.RemoveEmptyFolder(In::Folder, path);
            return;
        }
        moves_.RemoveTree(In::Backup, path);
        moves_.Move(In::Folder, path, In::Backup, path);
    }

    void Install(const std::string& path, const std::string& target) {
        if (!FileSystem::FileExists(source_.Resolve(path))) {
            if (FileSystem::FileExists(target)) {
                return;  // moved in before the process was cut off
            }
            throw InvalidDataError(path + ": neither the new file nor the installed one is there");
        }
        MakeWay(path, target);
        moves_.Move(In::Source, path, In::Folder, path);
        Hook("installed ", path);
    }

    void Link(const JournalStep& step, const std::string& target) {
        if (!step.Link) {
            throw InvalidDataError(step.Path + ": the link step names no target");
        }
        if (JournalPaths::UnderFolders(folder_, step.Path) &&
            FileSystem::ReadLink(target) == step.Link) {
            return;
        }
        MakeWay(step.Path, target);
        moves_.MakeLink(*step.Link, step.Path);
        Hook("linked ", step.Path);
    }

    // Clears the place of `target` and makes the folders above it. A file or
    // a link of the old release may stand where the new one has a folder ("a"
    // removed, "a/x" added): it goes aside first, to where its own "backup"
    // step would put it, so that nothing is set aside or written through a
    // link; then what stands at `target` itself goes aside. A link that no
    // step sets aside is not the release's: the player's, which leads to
    // files listed as installed, so the journal stops there. Going down from
    // the top, every folder above the one at hand is a real one or missing.
    void MakeWay(const std::string& path, const std::string& target) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            const std::string above = path.substr(0, slash);
            const std::string full = folder_.Resolve(above);
            if (!JournalPaths::IsFolder(full)) {
                if (!set_asides_.contains(above) && FileSystem::ReadLink(full)) {
                    moves_.RefuseLink(above);
                }
                MoveToBackup(above, full);
            }
        }
        MoveToBackup(path, target);
        if (const std::string_view parent = ParentOf(path); !parent.empty()) {
            moves_.CreateFolders(In::Folder, parent);
        }
    }

    const Journal& journal_;
    PathRules::Resolver folder_;
    PathRules::Resolver backup_;
    JournalMoves moves_;
    bool exec_bits_;
    std::unordered_set<std::string> new_folders_;
    std::unordered_set<std::string> installs_;
    std::unordered_set<std::string> set_asides_;
    PathRules::Resolver source_;
};

// `path` when it is a folder that the engine names inside `root`: `prefix`
// and a release version. A journal edited by hand must not point a deletion
// anywhere else.
std::optional<std::string> EngineFolder(const std::string& root, const std::string& path,
                                        std::string_view prefix = {}) {
    const std::string name = FileSystem::FileName(path);
    if (FileSystem::Join(root, name) != path || !name.starts_with(prefix) ||
        !ReleaseVersion::Parse(std::string_view(name).substr(prefix.size()))) {
        return std::nullopt;
    }
    return path;
}

// The folders a change leaves behind once its release is in place: an
// update's staged release, repair's staging folder, and the backup a
// rollback restored with what it set aside.
std::vector<std::string> Leftovers(const std::string& folder, const Journal& journal) {
    const std::string staging = Installer::StagingRoot(folder);
    std::vector<std::string> leftovers;
    const auto add = [&](std::optional<std::string> leftover) {
        if (leftover) {
            leftovers.push_back(std::move(*leftover));
        }
    };
    if (journal.Kind == "update") {
        add(EngineFolder(staging, FileSystem::Join(staging, journal.To)));
    } else if (journal.Kind == "repair") {
        add(FileSystem::Join(staging, "repair"));
    } else if (journal.Kind == "rollback") {
        add(EngineFolder(Installer::BackupRoot(folder), journal.Source));
        add(EngineFolder(staging, journal.Backup, "rolled-back-"));
    }
    return leftovers;
}

// Steps and State are optional only so that a journal read from disk can say
// what it lacks; no journal runs without them.
void RequireComplete(const Journal& journal) {
    if (!journal.Steps || !journal.State || !journal.State->Files) {
        throw InvalidArgumentError("a journal needs its steps and its state");
    }
}

// The files that the journal's steps move in.
std::vector<std::string> StagedFiles(const Journal& journal) {
    const PathRules::Resolver source(journal.Source);
    std::vector<std::string> files;
    for (const JournalStep& step : *journal.Steps) {
        if (step.Op == "install") {
            files.push_back(source.Resolve(step.Path));
        }
    }
    return files;
}

// The installed state of a folder whose change was cut off: the release the
// change leaves, or the one it makes once its last writes began. The journal
// replaces the file whole, so a damaged one names no release.
std::optional<InstalledState> InstalledWhileCutOff(const std::string& folder) {
    try {
        return Installer::ReadInstalled(folder);
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
}

}  // namespace

void Installer::Run(const std::string& folder, const Journal& journal) {
    RequireComplete(journal);
    // A refusal that a step would meet half-way would leave the folder
    // between two releases until the player mends the permission; met
    // here, it leaves the installed release in place.
    JournalAccess::Require(folder, journal, !WindowsRules());
    const std::string path = JournalPath(folder);
    FileSystem::CreateDirectories(FileSystem::Parent(path));
    // The files the steps will move (the staged release) reach the disk
    // before a journal that names them does.
    FileSystem::SyncFileSystem(folder, StagedFiles(journal));
    WriteAtomic(path, Format::Write(journal));
    Hook("journal written");
    Execute(folder, journal);
}

void Installer::Execute(const std::string& folder, const Journal& journal) {
    RequireComplete(journal);
    JournalSteps steps(folder, journal, !WindowsRules());
    try {
        for (const JournalStep& step : *journal.Steps) {
            steps.Do(step);
        }
        steps.SetExecutableBits();
    } catch (const IoError& error) {
        // Only the player can end another program's hold, and the folder
        // stays between two releases until the next start finishes it.
        const std::string_view message = error.what();
        if (!message.ends_with(FileSystem::kHeldOpen)) {
            throw;
        }
        throw IoError(std::string(message) + "; the " + journal.Kind +
                      " is not finished: close that program and start the launcher again to "
                      "finish it");
    } catch (const AccessDeniedError& error) {
        // Retrying as it stands cannot help, and the folder is between two
        // releases until the cause goes.
        throw AccessDeniedError(std::string(error.what()) + ": the system refused it, so the " +
                                journal.Kind + " to " + journal.To +
                                " is not finished: once this user may change it (a mark, its "
                                "rights or a security module forbid it now), starting again "
                                "finishes the " +
                                journal.Kind);
    }
    // Every step on the disk before the state files say it is done.
    FileSystem::SyncFileSystem(folder);
    if (journal.Skip) {
        WriteAtomic(SkipPath(folder), Format::Write(*journal.Skip));
        Hook("skip written");
    }
    WriteAtomic(InstalledPath(folder), Format::Write(*journal.State));
    Hook("state written");
    // The clean-up happens while the journal is still there, so that a
    // change cut off anywhere and finished by Recover leaves what an
    // uninterrupted one leaves.
    for (const std::string& leftover : Leftovers(folder, journal)) {
        CleanUp([&] { FileSystem::RemoveTree(leftover); });
        Hook("deleted ", FileSystem::FileName(leftover));
    }
    FileSystem::RemoveFile(JournalPath(folder));
    Hook("journal deleted");
}

void Installer::CleanUp(const std::function<void()>& clean_up) const {
    // The release is in place when a clean-up runs: a refusal must neither
    // keep a journal, which would stop every later change of the folder, nor
    // make a change that worked look like a failure.
    try {
        clean_up();
    } catch (const IoError& error) {
        Log(std::string("could not clean up, left for later: ") + error.what());
    } catch (const AccessDeniedError& error) {
        Log(std::string("could not clean up, left for later: ") + error.what());
    }
}

bool Installer::Recover(const std::string& folder) {
    return FinishInterrupted(folder).has_value();
}

std::optional<Journal> Installer::FinishInterrupted(const std::string& folder) {
    std::optional<Journal> journal = ReadJournal(folder);
    if (!journal) {
        return journal;
    }
    // A journal that is not the engine's own stays as it is, for a person to
    // look at: nothing it names is moved. One the folder wrote at a former
    // place works in its own folders where it stands now.
    JournalFolders::Folders own =
        JournalFolders::Require(folder, JournalPath(folder), *journal, WindowsRules());
    journal->Source = std::move(own.Source);
    journal->Backup = std::move(own.Backup);
    // The player may have moved a folder of the client to another disk since
    // the change was cut off: its steps would set the link itself aside.
    const std::optional<InstalledState> installed = InstalledWhileCutOff(folder);
    ForeignLinks::Refuse(folder,
                         {&*journal->State->Files, installed ? &*installed->Files : nullptr},
                         WindowsRules());
    // What stopped the change may still stand (a file marked immutable since
    // the check before the journal): named before anything moves again.
    JournalAccess::Require(folder, *journal, !WindowsRules());
    Log("finishing the interrupted " + journal->Kind + " to " + journal->To);
    Execute(folder, *journal);
    return journal;
}

}  // namespace aw
