#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"
#include "updates/format/ReleaseVersion.h"
#include "updates/install/Installer.h"
#include "updates/install/JournalAccess.h"
#include "updates/install/JournalFolders.h"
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

// One journal on its way through Execute.
class JournalSteps {
public:
    JournalSteps(const std::string& folder, const Journal& journal, bool exec_bits)
        : journal_(journal),
          folder_(folder),
          source_(journal.Source),
          backup_(journal.Backup),
          exec_bits_(exec_bits),
          new_folders_(JournalPaths::FoldersOf(*journal.State->Files)),
          installs_(JournalPaths::Installs(*journal.Steps)) {}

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
        const std::string aside = backup_.Resolve(path);
        FileSystem::CreateDirectories(FileSystem::Parent(aside));
        MoveAside(target, aside);
        Hook("set aside ", path);
    }

    // Moves `from` to `to`, replacing what is there, except that a folder
    // meets a folder by moving its entries into it: what a step of this
    // change set aside from the folder before (a removed file of a folder
    // that becomes a link) stays in the backup. The entries go by their
    // listed names exactly, whatever the system's path rules make of them.
    static void MoveAside(const std::string& from, const std::string& to) {
        if (JournalPaths::IsFolder(from) && JournalPaths::IsFolder(to)) {
            for (const std::string& name : FileSystem::ListEntries(from)) {
                MoveAside(FileSystem::ListedPath(from, name), FileSystem::ListedPath(to, name));
            }
            FileSystem::RemoveEmptyDirectory(from);
            return;
        }
        FileSystem::RemoveTree(to);
        FileSystem::Move(from, to, false);
    }

    void Install(const std::string& path, const std::string& target) {
        const std::string fresh = source_.Resolve(path);
        if (!FileSystem::FileExists(fresh)) {
            if (FileSystem::FileExists(target)) {
                return;  // moved in before the process was cut off
            }
            throw InvalidDataError(path + ": neither the new file nor the installed one is there");
        }
        MakeWay(path, target);
        FileSystem::Move(fresh, target, false);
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
        FileSystem::CreateSymlink(*step.Link, target);
        Hook("linked ", step.Path);
    }

    // Clears the place of `target` and makes the folders above it. A file or
    // a link of the old release may stand where the new one has a folder ("a"
    // removed, "a/x" added): it goes aside first, to where its own "backup"
    // step would put it, so that nothing is set aside or written through a
    // link; then what stands at `target` itself goes aside. Going down from
    // the top, every folder above the one at hand is a real one or missing.
    void MakeWay(const std::string& path, const std::string& target) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            const std::string above = path.substr(0, slash);
            const std::string full = folder_.Resolve(above);
            if (!JournalPaths::IsFolder(full)) {
                MoveToBackup(above, full);
            }
        }
        MoveToBackup(path, target);
        FileSystem::CreateDirectories(FileSystem::Parent(target));
    }

    const Journal& journal_;
    PathRules::Resolver folder_;
    PathRules::Resolver source_;
    PathRules::Resolver backup_;
    bool exec_bits_;
    std::unordered_set<std::string> new_folders_;
    std::unordered_set<std::string> installs_;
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
    }
    steps.SetExecutableBits();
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
    if (journal) {
        // A journal that is not the engine's own stays as it is, for a person
        // to look at: nothing it names is moved.
        JournalFolders::Require(folder, JournalPath(folder), *journal, WindowsRules());
        Log("finishing the interrupted " + journal->Kind + " to " + journal->To);
        Execute(folder, *journal);
    }
    return journal;
}

}  // namespace aw
