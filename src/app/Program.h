#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/Headless.h"
#include "core/UpdateAddress.h"

namespace aw {

// The launcher process: its entry, and the few process-wide values that the
// start-up and the console share: the platform it was built for, its version,
// whether it is a launcher build that may update, install and clean up
// itself, its own folder, a run's install folder and a run's update address.
// A value of the class holds them for one process; Main sets the process's
// own once, before any other thread starts, and everything reads them through
// Current(). Tests make values for any executable path.
class Program {
public:
    // The values of a launcher built for `platform` with the version text
    // `version`, updated to `updated` (none or empty: not updated), whose
    // executable is at `executable` (none: the system does not tell).
    // Throws nothing but std::bad_alloc.
    Program(std::string platform, std::string version, std::optional<std::string> updated,
            std::optional<std::string> executable);

    // The running process's values: the build's platform, LauncherVersion::Of
    // the build's version, `updated`, and the executable the system reports.
    static Program OfThisProcess(std::optional<std::string> updated);

    // The process-wide values: those given to SetCurrent, else
    // OfThisProcess(none), made on the first call.
    static const Program& Current();
    // Sets the process-wide values. Called once by Main before any other
    // thread reads them.
    static void SetCurrent(Program program);

    // The platform identifier the launcher was built for.
    const std::string& Platform() const noexcept { return platform_; }
    // The launcher's version text, three numbers ("1.0.5").
    const std::string& Version() const noexcept { return version_; }
    // The version as the launcher says it for "--version" and in its first
    // log line: Version, followed by " (development key)" in a build that
    // trusts the development key (BuildVersionText).
    std::string SaidVersion() const;
    // The version this process was just updated to, or "local" after a local
    // launcher pack; none when it was not updated.
    const std::optional<std::string>& Updated() const noexcept { return updated_; }
    // The full path of the executable when its file name is the launcher's
    // (SelfUpdate::ExecutableName, compared ordinally); none otherwise. Only
    // such a launcher build updates, installs or cleans up itself.
    const std::optional<std::string>& SelfUpdatable() const noexcept { return self_updatable_; }
    // The folder of the executable (also of one under another name); the
    // current folder when the system does not tell the executable.
    const std::string& LauncherFolder() const noexcept { return launcher_folder_; }

    // The full path of the run's install folder: the value of "--root", else
    // launcher.json's install folder in LauncherFolder (unless empty), else
    // LauncherFolder. The client folder is "client" inside it. Throws
    // InvalidOperationError "--root \"\": the install folder is empty" for an
    // empty "--root", and what FileSystem::FullPath throws.
    std::string InstallRoot(const Headless::Options& options) const;

    // UpdateAddress::Choose with the value of "--url", LauncherFolder as the
    // settings folder, `log` and the built-in default address. Throws what
    // Choose throws: InvalidOperationError "--url <value>: not an absolute
    // http(s) URL" among them.
    UpdateAddress ChooseUpdateAddress(const Headless::Options& options,
                                      const UpdateAddress::Log& log) const;

    // The process entry: reads and clears AW_LAUNCHER_UPDATED and
    // AW_LAUNCHER_INSTALLED, parses `args` (those after the program's name),
    // runs the first-run step of a launcher build started without arguments,
    // clears a previous build's leftovers, then opens the window or runs the console. Returns the
    // process's exit code. Throws only what no command line can cause.
    static int Main(std::span<const std::string> args);

    // The window mode for `options`, parsed from `args` (those after the
    // program's name, which a self-update restarts with): logs the start,
    // chooses the update address and shows the window until it has closed
    // and its work has ended. Returns 0; 1 when "--url" or "--root" is
    // refused, which a message box tells the player. Built with the window
    // (Qt).
    static int RunWindow(std::span<const std::string> args, const Headless::Options& options);

    // Shows a failed first start's `message` in the window build's message
    // box, and waits until it is closed, when a display is there (DISPLAY or
    // WAYLAND_DISPLAY set); does nothing without one, or in a build without
    // the window. Throws only what the toolkit throws.
    static void Alert(const std::string& message);

    // One pass of SelfUpdate::Cleanup over the current LauncherFolder and
    // Version, under the folder's LauncherLock: the number of moved-aside
    // files still pending; 0 without ".aw-launcher"; 1 when another launcher
    // holds the lock (it swaps files now) or the pass fails with IoError or
    // AccessDeniedError. Throws other errors.
    static std::int32_t CleanupOnce();

    // Repeats CleanupOnce on a background thread of its own, up to 20 passes
    // 500 ms apart, the first at once, until nothing is pending; returns at
    // once. Its failures are not reported, and it does not keep the process
    // alive at exit. Throws std::system_error when no thread can be started.
    static void CleanupAsync();

private:
    std::string platform_;
    std::string version_;
    std::optional<std::string> updated_;
    std::optional<std::string> self_updatable_;
    std::string launcher_folder_;
};

}  // namespace aw
