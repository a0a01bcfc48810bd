#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/Text.h"
#include "core/UpdateAddress.h"
#include "updates/format/InstallProgress.h"
#include "updates/install/Installer.h"
#include "updates/launch/RunningClients.h"
#include "updates/transport/IReleaseSource.h"

// The console mode: its command line, its exit codes and its output lines.
namespace aw::Headless {

// Exit codes of a console run.
// The requested work finished, only a report was asked for, or the launcher
// restarted itself into a new build.
inline constexpr int kExitDone = 0;
// The command line was not accepted, Ctrl+C stopped the run, or it failed.
inline constexpr int kExitFailed = 1;
// The update engine refused the update.
inline constexpr int kExitRefused = 2;
// The started client closed within the watch time with a non-zero or missing
// exit code.
inline constexpr int kExitCrashed = 3;

// Option name (the argument without its leading "--") -> value; a flag's value
// is empty. Names compare ordinally, so they are case-sensitive.
using Options = std::map<std::string, std::string, std::less<>>;

// The options of `args` (the arguments after the program's name), or none when
// the command line is not accepted: an unknown word, a single dash, "--name=value",
// or an option with a value that comes last. An option with a value takes the
// next argument whatever it is ("--root --check" names the folder "--check");
// a later repetition replaces an earlier one. "--help" and "-h" are not
// options. Never throws anything but std::bad_alloc.
std::optional<Options> Parse(std::span<const std::string> args);

// The line that says why Parse does not accept `args`: the first argument it
// stopped at, in double quotes, ": " and what is wrong with it ("unknown
// option", "needs a value", ...); empty when Parse accepts them, or when the
// first argument asks for help. Never throws anything but std::bad_alloc.
std::string ParseProblem(std::span<const std::string> args);

// True when the option `name` (without "--") takes the next argument as its
// value. Throws nothing.
bool TakesValue(std::string_view name) noexcept;

// `args` as a launcher restarted from its own folder gets them, so that it
// works on the same files: the value of every option that names a path
// ("--root", "--install-launcher-pack", "--shortcuts") made a full path from
// this process's current folder when it is relative (a full or empty one
// stays as it was given), and each option
// named in `left_out` (without "--") dropped together with its value; the
// rest unchanged and in order. Throws what FileSystem::FullPath throws.
std::vector<std::string> RestartArguments(std::span<const std::string> args,
                                          std::span<const std::string_view> left_out);

// The value of the option `name` (without "--"), or none when it is absent.
// Throws nothing but std::bad_alloc.
std::optional<std::string> Value(const Options& options, std::string_view name);

// The watch time of a started client: the value of "--watch" as a 32-bit
// whole number of seconds (white space around it and a leading sign allowed),
// or 60 s when it is absent, no such number, or negative. Never throws.
std::chrono::seconds WatchTime(const Options& options);

// The usage text: 22 lines joined by LF, without a final line end; line 5
// names the build's default update address.
std::string Usage();

// Where Say's text goes: the standard output, or what a test puts in its place.
using Output = std::function<void(std::string_view text)>;

// Sends Say's text to `output` from now on and returns the previous target.
Output SetOutput(Output output);

// Writes `line` and the platform's line end as one piece: lines from several
// threads never mix. A standard output that is closed or full loses the line.
void Say(std::string_view line);

// The console's byte counts: the same text as Text::Bytes.
inline std::string Bytes(std::int64_t bytes) {
    return Text::Bytes(bytes);
}

// A monotonic clock reading; tests pass their own.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// A fresh progress sink with its own throttle, started now on `clock`. It says
// "  ", for repair's Checking phase "checked <files> of <total> files, ", then
// "<Bytes(Done)> of <Bytes(Total)> (<percent>%)" with the whole percentage
// (100 when Total is 0 or less). It prints when 2 s have passed since it was
// made or last printed, and for the first sample of a phase whose Done has
// reached a Total it has not reached before. Lines are printed on the
// reporting thread.
ProgressSink Progress(Clock clock = std::chrono::steady_clock::now);

// --- The console run (HeadlessExecute.cpp and the flows' files) ---

// Runs the console mode for the parsed `options` of `args` (the arguments as
// the process received them, for a restart) and returns the exit code: one
// job for "--install-launcher-pack", "--version" or "--install"; otherwise
// "--rollback", "--repair", the launcher's own update, the client's update
// and its start and watch, in that order. Ctrl+C stops the run ("stopped; a
// cut download continues at the next start", 1); a refusal says "update
// refused: <message>" (2), or "rollback refused: " or "repair refused: " when
// the rollback or the repair refused; every other failure of the launcher's kinds says
// "failed: <message>" (1). Throws only what no update can cause.
int Execute(std::span<const std::string> args, const Options& options);

// What UpdateAsync leaves to the run.
struct UpdateOutcome {
    bool Start = false;    // go on to start the client
    bool Updated = false;  // a release was installed by this call

    bool operator==(const UpdateOutcome&) const = default;
};

// Brings `client_folder` up to the channel's release under its folder lock,
// which it holds only while it runs: recovers an interrupted journal, checks,
// remembers the channel's update address (not with "--check"), waits for
// running clients (or, with "--play-anyway" and a release installed, starts
// none), downloads and applies, and says each step. With "--check" it stops
// after the check's line, and where the client folder has no state folder
// ".aw" it takes no lock and writes nothing, so that no folder or file
// appears; in a folder with one, the check finishes an interrupted change and
// keeps login.json up to date as every check does. Throws the engine's
// errors and OperationCancelledError.
UpdateOutcome UpdateAsync(Installer& installer, const UpdateAddress& address,
                          const std::string& client_folder, const Options& options,
                          const std::stop_token& cancel);

// Starts the installed client and watches it for `watch`. Returns 0 unless it
// crashed within the watch (3), after saying so, and naming "--rollback" when
// `updated` and the installed release has a previous one. Throws
// InvalidOperationError "<client_folder>: nothing is installed", the errors
// of the start and the watch, and OperationCancelledError, also before
// starting anything when `cancel` has already stopped.
int StartAsync(const std::string& client_folder, std::string_view platform, bool updated,
               std::chrono::seconds watch, const std::stop_token& cancel);

// The launcher's own update through `source`: in a launcher build that was not
// just updated, when the channel offers a newer build, says so and (without
// `check`) downloads it, makes sure it starts here, swaps it in under the
// launcher folder's LauncherLock, starts it with RestartArguments of `args`
// (without "--rollback" and "--repair"; "--headless" when nothing is left)
// and AW_LAUNCHER_UPDATED set to its version, and returns true. A refused
// channel file returns false without a line; another launcher holding the
// lock returns false after saying so; any failure of the download, the
// check, the swap or the restart returns false after "launcher update
// failed: <message>", with the running launcher in its place. Throws the
// errors of the channel's read, and OperationCancelledError.
bool SelfUpdateAsync(const std::shared_ptr<IReleaseSource>& source, bool check,
                     std::span<const std::string> args, const std::stop_token& cancel);

// Puts the launcher build archive `pack` in place of this launcher, once it
// is known to start here, and restarts it with RestartArguments of `args`
// without "--install-launcher-pack" and its value ("--version" when nothing
// is left) and AW_LAUNCHER_UPDATED "local".
// Returns 0. Throws InvalidOperationError "this is not an installed launcher
// (AshfenWarden next to its files)" outside a launcher build, and the errors
// of the file, the unpack, the swap and the start.
int InstallLauncherPack(const std::string& pack, std::span<const std::string> args);

// When `clients` (those running from `folder`) is not empty, says "<count>
// client(s) running from this folder (pid <pids>); <what> starts when they
// are closed (Ctrl+C stops)" and waits until they are: nothing changes files
// under a running game. Throws what WaitForClientsAsync throws.
void WaitForClosed(const std::string& folder, const std::vector<RunningClients::Client>& clients,
                   std::string_view what, const std::stop_token& cancel);

// Returns once no client started from `folder` runs, looking every 2 s.
// Throws OperationCancelledError when `cancel` stops, and what
// RunningClients::In throws.
void WaitForClientsAsync(const std::string& folder, const std::stop_token& cancel);

}  // namespace aw::Headless
