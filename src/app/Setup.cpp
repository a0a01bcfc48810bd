#include "app/Setup.h"

#include <chrono>

#include "app/Headless.h"
#include "app/Program.h"
#include "updates/base/Errors.h"
#include "updates/install/InstallFolder.h"
#include "updates/launch/FirstRun.h"
#include "updates/launch/LauncherLock.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw::Setup {

namespace {

constexpr std::chrono::seconds kAskLimit{20};
// Long enough for another start's install of the same build to end.
constexpr std::chrono::minutes kInstallWait{1};

// What an install into `folder` may create, noted once its lock is held: a
// file that another start installed meanwhile is no longer absent.
void NoteInstall(SetupTrail& trail, const std::string& folder, std::string_view platform,
                 const std::optional<std::string>& shortcuts) {
    const std::string setup = FileSystem::Join(FileSystem::Join(folder, ".aw-launcher"), "setup");
    trail.Note(setup);
    for (const std::string_view name : FirstRun::LauncherFiles(platform)) {
        trail.Note(FileSystem::Join(setup, name));
        trail.Note(FileSystem::Join(folder, name));
    }
    for (const std::string& file : ShortcutFiles(platform, shortcuts)) {
        trail.NoteFolder(FileSystem::Parent(file));
        trail.Note(file);
    }
}

}  // namespace

std::optional<std::int32_t> OnStart(const std::string& exe) {
    const Program& program = Program::Current();
    SetupTrail trail;
    try {
        const std::string here = FileSystem::Parent(exe);
        // Inside the report too: a user without a home folder has no per-user
        // folder to install into.
        const std::string target = FirstRun::DefaultFolder(program.Platform());
        const FirstRunPlan plan =
            FirstRun::Plan(here, target, program.Platform(), program.Version(), AskVersion, false);
        if (plan.Action == FirstRunAction::RunHere) {
            return std::nullopt;
        }
        const std::string installed =
            CarryLocked(here, plan, program.Platform(), std::nullopt, false, trail);
        SelfUpdate::StartInstead(installed, {}, "AW_LAUNCHER_INSTALLED", "1");
        return 0;
    } catch (const Error& error) {
        // Again once the lock has let go of ".aw-launcher": the folders that
        // held it are empty only now.
        trail.Undo();
        // A path that a desktop entry cannot hold ends here as well: the
        // player gets the reason rather than a launcher that vanishes.
        Tell(std::string("Ashfen Warden could not be installed.\n\n") + error.what());
        return 1;
    }
}

std::int32_t FromConsole(const std::string& exe, const std::optional<std::string>& root,
                         const std::optional<std::string>& shortcuts) {
    const Program& program = Program::Current();
    const std::string here = FileSystem::Parent(exe);
    const std::string target = root ? *root : FirstRun::DefaultFolder(program.Platform());
    const FirstRunPlan plan =
        FirstRun::Plan(here, target, program.Platform(), program.Version(), AskVersion, true);
    Headless::Say(plan.Folder + ": " + plan.Reason);
    std::string installed = exe;
    if (plan.Action == FirstRunAction::RunHere) {
        MakeShortcuts(exe, program.Platform(), shortcuts);
    } else {
        SetupTrail trail;
        try {
            installed = CarryLocked(here, plan, program.Platform(), shortcuts, true, trail);
        } catch (const Error&) {
            trail.Undo();
            throw;
        }
    }
    // The install folder's client folder makes it a launcher folder of its
    // own, so that the launcher there, started from its shortcut with no
    // arguments, stays where it was put instead of installing itself into
    // the per-user folder. A downloaded build never has one beside it.
    FileSystem::CreateDirectories(InstallFolder::ClientFolder(plan.Folder));
    Headless::Say("installed launcher: " + installed);
    return 0;
}

std::optional<std::string> AskVersion(const std::string& exe) {
    return FirstRun::AskVersion(exe, kAskLimit);
}

std::string CarryLocked(const std::string& here, const FirstRunPlan& plan,
                        std::string_view platform, const std::optional<std::string>& shortcuts,
                        bool force, SetupTrail& trail) {
    // The lock's own folders: they hold the lock file until it lets go.
    trail.NoteFolder(plan.Folder);
    trail.Note(FileSystem::Join(plan.Folder, ".aw-launcher"));
    const std::optional<LauncherLock> lock = LauncherLock::Take(plan.Folder, kInstallWait);
    if (!lock) {
        throw IoError(plan.Folder + ": another launcher is installing itself here");
    }
    try {
        NoteInstall(trail, plan.Folder, platform, shortcuts);
        // Another start may have installed a build while this one waited.
        const FirstRunPlan now = FirstRun::Plan(here, plan.Folder, platform,
                                                Program::Current().Version(), AskVersion, force);
        return now.Action == FirstRunAction::RunHere
                   ? FileSystem::Join(plan.Folder, SelfUpdate::ExecutableName(platform))
                   : Carry(here, now, platform, shortcuts);
    } catch (const Error&) {
        // Under the lock, so that no other start's install is taken away.
        trail.Undo();
        throw;
    }
}

std::string Carry(const std::string& here, const FirstRunPlan& plan, std::string_view platform,
                  const std::optional<std::string>& shortcuts) {
    const std::string installed =
        plan.Action == FirstRunAction::Install
            ? FirstRun::Install(here, plan.Folder, platform)
            : FileSystem::Join(plan.Folder, SelfUpdate::ExecutableName(platform));
    // Also for a kept copy: a start renews shortcuts that the player removed.
    MakeShortcuts(installed, platform, shortcuts);
    return installed;
}

}  // namespace aw::Setup
