/*
 * Starts the installed client and watches it for an early end. StartAsync reads the installed
 * state first, starts the process, waits through WatchAsync and turns the result into an exit
 * code, with a hint about the rollback when a fresh update may be to blame.
 */
#include "app/Headless.h"
#include "updates/base/Cancellation.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/install/Installer.h"
#include "updates/launch/ClientLauncher.h"

namespace aw::Headless {

namespace {

// To the nearest second, halves up.
std::int64_t WholeSeconds(std::chrono::nanoseconds duration) {
    // Adding half a second before the cast, which cuts off the fraction, does the rounding: 2.5 s
    // becomes 3, 2.4 s becomes 2.
    return std::chrono::duration_cast<std::chrono::seconds>(duration +
                                                            std::chrono::milliseconds(500))
        .count();
}

}  // namespace

int StartAsync(const std::string& client_folder, std::string_view platform, bool updated,
               std::chrono::seconds watch, const std::stop_token& cancel) {
    const std::optional<InstalledState> installed = Installer::ReadInstalled(client_folder);
    if (!installed) {
        throw InvalidOperationError(client_folder + ": nothing is installed");
    }
    // Ctrl+C during a step that cannot stop halfway (the apply) is honoured
    // here: a run told to stop never starts a client.
    ThrowIfCancelled(cancel);
    Process client = ClientLauncher::Start(client_folder, platform);
    Say("started " + ClientLauncher::ExecutableName(platform) + " " + installed->Version +
        " (pid " + Decimal(client.Pid()) + "); watching it for " + Decimal(watch.count()) + " s");
    const LaunchWatch result = ClientLauncher::WatchAsync(client, watch, cancel);
    if (!result.Crashed()) {
        return kExitDone;
    }
    const std::string after = "the client closed after " + Decimal(WholeSeconds(result.Ran)) + " s";
    // A signal takes precedence over an exit code; with neither known, the line ends after "with
    // code ".
    Say(result.Signal ? after + ", " + KilledBy(*result.Signal)
                      : after + " with code " +
                            (result.ExitCode ? Decimal(*result.ExitCode) : std::string()));
    // The hint needs both an update in this same run and a recorded earlier release, since without
    // one there is nothing to name.
    if (updated && installed->Previous) {
        Say("it was just updated to " + installed->Version +
            "; AshfenWarden --rollback goes back to " + *installed->Previous);
    }
    return kExitCrashed;
}

}  // namespace aw::Headless
