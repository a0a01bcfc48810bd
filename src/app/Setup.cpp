#include "app/Setup.h"

#include <chrono>

#include "app/Headless.h"
#include "app/Program.h"
#include "updates/base/Errors.h"
#include "updates/install/InstallFolder.h"
#include "updates/launch/FirstRun.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw::Setup {

namespace {

constexpr std::chrono::seconds kAskLimit{20};

}  // namespace

std::optional<std::int32_t> OnStart(const std::string& exe) {
    const Program& program = Program::Current();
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
        const std::string installed = Carry(here, plan, program.Platform(), std::nullopt);
        SelfUpdate::StartInstead(installed, {}, "AW_LAUNCHER_INSTALLED", "1");
        return 0;
    } catch (const Error& error) {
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
        installed = Carry(here, plan, program.Platform(), shortcuts);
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
