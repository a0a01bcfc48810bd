/*
 * Runs the start-up steps in a fixed order and ends in the window or the console. The process-wide
 * values are set first, since the first-run step and the cleanup read them through Current.
 * Arguments that do not parse end the run before anything is installed or cleaned up.
 */
#include "app/ConsoleSetup.h"
#include "app/Environment.h"
#include "app/Headless.h"
#include "app/Program.h"
#include "app/Setup.h"
#include "app/StandardOutput.h"
#include "updates/base/LineEnd.h"

namespace aw {

namespace {

bool AsksForHelp(std::span<const std::string> args) {
    return !args.empty() && (args.front() == "--help" || args.front() == "-h");
}

}  // namespace

int Program::Main(std::span<const std::string> args) {
    ConsoleSetup::SurviveClosedOutput();
    // Taken out of the environment at once, so that no process started from
    // here (the client above all) inherits them.
    SetCurrent(OfThisProcess(Environment::Take("AW_LAUNCHER_UPDATED")));
    const bool installed_start = !Environment::Take("AW_LAUNCHER_INSTALLED").value_or("").empty();
    if (!args.empty()) {
        ConsoleSetup::AttachToParent();
    }
    const std::optional<Headless::Options> options = Headless::Parse(args);
    if (!options) {
        if (const std::string problem = Headless::ParseProblem(args); !problem.empty()) {
            StandardOutput::WriteError(problem + std::string(LineEnd()));
        }
        Headless::Say(Headless::Usage());
        // Help arrives here too, as parsing gives no options for it; only the exit code differs.
        return AsksForHelp(args) ? Headless::kExitDone : Headless::kExitFailed;
    }
    const Program& program = Current();
    // Without the installed_start test, the copy that the first-run step starts would go through
    // that step again.
    if (args.empty() && !installed_start && program.SelfUpdatable()) {
        Setup::SetAlert(&Program::Alert);
        if (const std::optional<std::int32_t> code = Setup::OnStart(*program.SelfUpdatable())) {
            return *code;
        }
    }
    // The order matters: one pass runs in any self-updatable build, the background repeats only
    // after an update.
    if (program.SelfUpdatable() && CleanupOnce() > 0 && program.Updated()) {
        CleanupAsync();
    }
    if (args.empty() || options->contains("window")) {
        return RunWindow(args, *options);
    }
    return Headless::Execute(args, *options);
}

}  // namespace aw
