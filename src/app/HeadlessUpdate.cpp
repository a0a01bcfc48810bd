#include <chrono>
#include <optional>

#include "app/Headless.h"
#include "updates/base/Cancellation.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/launch/RunningClients.h"
#include "updates/platform/FileSystem.h"

namespace aw::Headless {

namespace {

constexpr std::chrono::seconds kClientPoll{2};

// "12.3": the seconds since `start` with one decimal, halves up.
std::string SecondsSince(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const std::int64_t tenths = (elapsed.count() + 50) / 100;
    return Decimal(tenths / 10) + "." + Decimal(tenths % 10);
}

std::string PlanLine(const UpdatePlan& plan, const std::string& installed) {
    return "update: " + installed + " -> " + plan.Channel.Version + ", " +
           Decimal(static_cast<std::int64_t>(plan.ToFetch.size())) + " files, " +
           Bytes(plan.DownloadBytes) + " to download" +
           (plan.Channel.Required ? " (required)" : "");
}

std::string ReportLine(const InstallReport& report, const std::string& seconds) {
    std::string line = "installed " + report.Version + " in " + seconds +
                       " s: " + Decimal(report.Added) + " added, " + Decimal(report.Replaced) +
                       " replaced, " + Decimal(report.Removed) + " removed, " +
                       Decimal(report.Patched) + " patched";
    if (report.SeedsKept > 0) {
        line += ", " + Decimal(report.SeedsKept) + " of your own files kept";
    }
    return line;
}

// False when clients run and "--play-anyway" starts one more without the
// update; otherwise waits until they are closed.
bool ClearOfClients(const std::string& client_folder, const UpdatePlan& plan,
                    const Options& options, const std::stop_token& cancel) {
    const std::vector<RunningClients::Client> clients = RunningClients::In(client_folder);
    if (clients.empty()) {
        return true;
    }
    const std::string count = Decimal(static_cast<std::int64_t>(clients.size()));
    if (options.contains("play-anyway") && plan.Installed) {
        Say(count + " client(s) running from this folder; starting another on " +
            plan.Installed->Version + " without updating");
        return false;
    }
    WaitForClosed(client_folder, clients, "the download", cancel);
    return true;
}

// Reads installed.json ahead of the check, so that a damaged one is named
// with what to do: repair cannot help, as it needs the list of files that
// the file holds, while a folder without it takes a fresh install, which
// leaves the player's own files alone and backs up those it replaces.
void RequireReadableState(const std::string& client_folder) {
    try {
        static_cast<void>(Installer::ReadInstalled(client_folder));
    } catch (const InvalidDataError& damaged) {
        const std::string path = Installer::InstalledPath(client_folder);
        std::string reason = damaged.what();
        if (!reason.starts_with(path)) {
            reason = path + ": " + reason;
        }
        throw InvalidDataError(reason +
                               "; the installed state is damaged: delete this file and run "
                               "again to install the release anew (your own files stay)");
    }
}

}  // namespace

UpdateOutcome UpdateAsync(Installer& installer, const UpdateAddress& address,
                          const std::string& client_folder, const Options& options,
                          const std::stop_token& cancel) {
    Installer::RefuseGitCheckout(client_folder);
    const bool check = options.contains("check");
    // The lock file would make the client folder and its ".aw" where a check,
    // which promises to change nothing, finds none; without a state folder
    // there is no change to finish and no login.json to keep either.
    std::optional<FolderLock> lock;
    if (!check || FileSystem::DirectoryExists(Installer::StateFolder(client_folder))) {
        lock.emplace(FolderLock::Take(client_folder));
        installer.Recover(client_folder);
    }
    RequireReadableState(client_folder);
    const UpdatePlan plan = lock ? installer.CheckAsync(client_folder, cancel)
                                 : installer.CheckWithoutWritingAsync(client_folder, cancel);
    if (!check) {
        if (const std::optional<std::string> message = address.Remember(plan.Channel)) {
            Say(*message);
        }
    }
    const std::string installed = plan.Installed ? plan.Installed->Version : "nothing";
    if (plan.UpToDate) {
        Say(installed + " is the stable release");
        return {!check, false};
    }
    if (plan.Skipped) {
        Say("stable is " + plan.Channel.Version +
            ", which this folder rolled back from; staying on " + installed);
        return {!check, false};
    }
    Say(PlanLine(plan, installed));
    if (check) {
        return {false, false};
    }
    if (!ClearOfClients(client_folder, plan, options, cancel)) {
        return {true, false};
    }
    const auto start = std::chrono::steady_clock::now();
    installer.DownloadAsync(client_folder, plan, Progress(), cancel);
    if (!RunningClients::In(client_folder).empty()) {
        Say("a client was started meanwhile; installing when it is closed");
        WaitForClientsAsync(client_folder, cancel);
    }
    const InstallReport report = installer.Apply(client_folder, plan);
    Say(ReportLine(report, SecondsSince(start)));
    return {true, true};
}

void WaitForClosed(const std::string& folder, const std::vector<RunningClients::Client>& clients,
                   std::string_view what, const std::stop_token& cancel) {
    if (clients.empty()) {
        return;
    }
    std::string pids;
    for (const RunningClients::Client& client : clients) {
        pids += (pids.empty() ? "" : ", ") + Decimal(client.Pid);
    }
    Say(Decimal(static_cast<std::int64_t>(clients.size())) +
        " client(s) running from this folder (pid " + pids + "); " + std::string(what) +
        " starts when they are closed (Ctrl+C stops)");
    WaitForClientsAsync(folder, cancel);
}

void WaitForClientsAsync(const std::string& folder, const std::stop_token& cancel) {
    while (!RunningClients::In(folder).empty()) {
        if (!SleepFor(kClientPoll, cancel)) {
            throw OperationCancelledError();
        }
    }
}

}  // namespace aw::Headless
