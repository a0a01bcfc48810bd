#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/SetupTrail.h"
#include "updates/base/Streams.h"
#include "updates/launch/FirstRunPlan.h"

// The launcher's first start: acting on the first-run decision (installing
// this build into the per-user folder or finding an installed copy there),
// writing the shortcuts (win-x64) or the icon and desktop entry (other
// platforms), and starting the installed copy. Runs on the start-up thread
// before any window or background task exists.
namespace aw::Setup {

// A plain start of the launcher build at `exe` (no arguments, not started by
// the first-run step). None: go on starting in this process. A value: end the
// process with it: 0 once the installed copy was started in this one's place
// (with no arguments and AW_LAUNCHER_INSTALLED "1"), 1 when the install
// failed, which is reported through Tell as "Ashfen Warden could not be
// installed.", two line feeds and the reason, after what this start had
// made (the launcher's files, folders, the icon and the menu entry) is
// removed again. Every aw::Error ends in that report, a path that a desktop
// entry cannot hold among them. One launcher at a time installs into a
// folder: a second start waits for the first's install, then decides
// again. Throws only what no install can cause (std::bad_alloc).
std::optional<std::int32_t> OnStart(const std::string& exe);

// "--install" from the console: the first-run decision for the install
// folder `root` (none: the per-user folder), forced, so that a launcher
// folder of its own installs too. Says "<folder>: <reason>", installs or
// keeps the installed copy and renews its shortcuts under `shortcuts` (none:
// the user's own folders), makes the install folder's "client" folder (which
// makes a plain start of the launcher there run in place), says "installed
// launcher: <executable>" and returns 0. Starts nothing. Throws the errors of
// the decision, the install, the shortcuts and the folder, for the console
// to report.
std::int32_t FromConsole(const std::string& exe, const std::optional<std::string>& root,
                         const std::optional<std::string>& shortcuts);

// The version the installed launcher `exe` gives for "--version", within
// 20 s; none when it gives none. Throws what FirstRun::AskVersion throws.
std::optional<std::string> AskVersion(const std::string& exe);

// Carry under the install folder's LauncherLock, waiting up to a minute for
// another launcher's install there, with the plan made again once it is held
// (`force` as for FirstRun::Plan). Notes in `trail` what it may create, and
// takes away what it made when it fails. Throws IoError "<folder>: another
// launcher is installing itself here" when the wait runs out, and Carry's
// errors.
std::string CarryLocked(const std::string& here, const FirstRunPlan& plan,
                        std::string_view platform, const std::optional<std::string>& shortcuts,
                        bool force, SetupTrail& trail);

// The files that MakeShortcuts writes for `platform` under `shortcuts`: the
// icon and the menu entry; none on "win-x64". Throws what the user's folders
// throw.
std::vector<std::string> ShortcutFiles(std::string_view platform,
                                       const std::optional<std::string>& shortcuts);

// Acts on an Install or StartInstalled `plan` for the build in the folder
// `here`: installs it (Install) or takes the installed executable
// (StartInstalled), renews the shortcuts under `shortcuts` for it either way,
// and returns that executable's path. Throws the errors of FirstRun::Install
// and MakeShortcuts.
std::string Carry(const std::string& here, const FirstRunPlan& plan, std::string_view platform,
                  const std::optional<std::string>& shortcuts);

// Makes the ways to start the launcher `exe` and says each one made. On
// "win-x64": "Ashfen Warden.lnk" in the user's Desktop and Start-menu
// Programs folders (or `shortcuts`/Desktop and `shortcuts`/Programs), each
// said as "shortcut: <link>"; only the Windows build can make them, others
// throw InvalidOperationError. Elsewhere, under the user's data folder
// (~/.local/share, or `shortcuts`): the packaged icon as
// "icons/hicolor/256x256/apps/ashfenwarden.png" and the desktop entry
// "applications/ashfenwarden.desktop", said as "menu entry: <entry>"; an
// unchanged file is left alone. Throws InvalidOperationError "the launcher
// has no icon inside" when the icon is not packaged, InvalidArgumentError
// for a path that a desktop entry cannot hold (FirstRun::DesktopEntry), the
// errors of the user's folders, and the file system's errors.
void MakeShortcuts(const std::string& exe, std::string_view platform,
                   const std::optional<std::string>& shortcuts);

// Puts what `content` gives into the file at `path`: when the file already
// holds exactly those bytes it stays untouched (content and time stamp);
// otherwise the bytes go to path + ".new", flushed, which then replaces the
// file, so that no reader sees it half-written. Throws the stream's and the
// file system's errors.
void WriteIfChanged(const std::string& path, ReadableStream& content);

// Reports a failed first start: `message` as one line on standard error and
// in a message box that it waits for: on Windows the system's ("Ashfen
// Warden", OK, error icon), elsewhere the one SetAlert gave. Never throws.
void Tell(std::string_view message) noexcept;

// Shows a first start's failure where no system message box exists
// (Linux): the window build's own, when a display is there.
using Alert = void (*)(const std::string& message);

// Sets the Alert that Tell uses from now on (none: standard error only).
// Called once at start-up, before any other thread. Throws nothing.
void SetAlert(Alert alert) noexcept;

// The win-x64 half of MakeShortcuts: the two shell links and their lines.
// Throws InvalidOperationError "shell links are made only by the Windows
// build" in any other build; in the Windows build the errors of the folders
// and of Shortcut::Save.
void MakeLinks(const std::string& exe, const std::optional<std::string>& shortcuts);

}  // namespace aw::Setup
