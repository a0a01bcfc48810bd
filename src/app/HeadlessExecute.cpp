/*
 * Carries out one parsed console run and turns its end into an exit code. Execute creates the stop
 * source, hands its token to Run and turns the exceptions it catches into a printed line and a
 * code. Run takes the jobs in a fixed order: a launcher pack, the version or an install ends the
 * run early, while a rollback and a repair lead on to the update and then to the start of the
 * client. The two share `operation`, which Run sets before each job that can be refused.
 */
#include "app/Headless.h"
#include "app/InterruptHandler.h"
#include "app/Program.h"
#include "app/Setup.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/install/InstallFolder.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw::Headless {

namespace {

// Caps the names only, not the count: seven repaired files print as "repaired 7 files: " and the
// first five paths.
constexpr std::size_t kRepairedShown = 5;

int Install(const Options& options) {
    const Program& program = Program::Current();
    if (!program.SelfUpdatable()) {
        throw InvalidOperationError("this is not a launcher build (" +
                                    SelfUpdate::ExecutableName(program.Platform()) +
                                    " next to its files)");
    }
    return Setup::FromConsole(*program.SelfUpdatable(), Value(options, "root"),
                              Value(options, "shortcuts"));
}

// Prints one line in either case, so a repair that found nothing to do is still answered. The
// caller has waited for running clients before this.
void Repair(Installer& installer, const std::string& client_folder, const std::stop_token& cancel) {
    const std::vector<std::string> repaired =
        installer.RepairAsync(client_folder, Progress(), cancel);
    if (repaired.empty()) {
        Say("every file matches the release");
        return;
    }
    std::string paths;
    for (std::size_t i = 0; i < repaired.size() && i < kRepairedShown; ++i) {
        paths += (i > 0 ? ", " : "") + repaired[i];
    }
    // The count stays a plain number, and "files" plural, also for one.
    Say("repaired " + Decimal(static_cast<std::int64_t>(repaired.size())) + " files: " + paths);
}

// The jobs of the run in their order; the caller turns failures into lines.
// `operation` names the one under way, for a refusal's line.
int Run(std::span<const std::string> args, const Options& options, const std::stop_token& cancel,
        std::string_view& operation) {
    const Program& program = Program::Current();
    // Comes before every other job because the pack restarts the launcher: the whole `args` go
    // along, and the restarted launcher does what the remaining options ask.
    if (const auto pack = Value(options, "install-launcher-pack")) {
        return InstallLauncherPack(*pack, args);
    }
    if (options.contains("version")) {
        Say(program.SaidVersion());
        return kExitDone;
    }
    // Also judges "--root" for the install.
    const std::string client_folder = InstallFolder::ClientFolder(program.InstallRoot(options));
    const std::chrono::seconds watch = WatchTime(options);
    if (options.contains("install")) {
        return Install(options);
    }
    const UpdateAddress address = program.ChooseUpdateAddress(options, Say);
    Installer installer(address.Source(), program.Platform(), std::nullopt, Say, 8);
    // Neither this nor the repair returns, so "--rollback --repair" does both, in that order, and
    // the update check still follows.
    if (options.contains("rollback")) {
        operation = "rollback";
        WaitForClosed(client_folder, RunningClients::In(client_folder), "the rollback", cancel);
        Say("rolled back to " + installer.Rollback(client_folder));
    }
    if (options.contains("repair")) {
        operation = "repair";
        WaitForClosed(client_folder, RunningClients::In(client_folder), "the repair", cancel);
        Repair(installer, client_folder, cancel);
    }
    operation = "update";
    const bool check = options.contains("check");
    // The option is tested first, so "--no-self-update" skips the launcher's check entirely. True
    // means the restart has taken over, and this process must not touch the client any more.
    if (!options.contains("no-self-update") &&
        SelfUpdateAsync(address.Source(), check, args, cancel)) {
        return kExitDone;
    }
    const UpdateOutcome outcome = UpdateAsync(installer, address, client_folder, options, cancel);
    // An up-to-date folder gives Start true with Updated false, so the client still starts when
    // nothing was installed.
    if (!outcome.Start || options.contains("no-start") || check) {
        return kExitDone;
    }
    return StartAsync(client_folder, program.Platform(), outcome.Updated, watch, cancel);
}

}  // namespace

int Execute(std::span<const std::string> args, const Options& options) {
    std::stop_source run;
    const InterruptHandler interrupts(run);
    // A refusal of the rollback or the repair is not the update's.
    std::string_view operation = "update";
    try {
        return Run(args, options, run.get_token(), operation);
    } catch (const UpdateRefusedException& refusal) {
        Say(std::string(operation) + " refused: " + refusal.what());
        return kExitRefused;
    } catch (const OperationCancelledError& stop) {
        if (run.stop_requested()) {
            Say("stopped; a cut download continues at the next start");
            return kExitFailed;
        }
        // A time limit of the engine's own (a stalled download after its
        // last attempt) is a failure like any other.
        Say(std::string("failed: ") + stop.what());
        return kExitFailed;
    } catch (const Error& error) {
        Say(std::string("failed: ") + error.what());
        return kExitFailed;
    }
}

}  // namespace aw::Headless
