#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updates/launch/FirstRunPlan.h"

// The first start of a launcher build: whether it installs itself into the
// per-user folder, starts the copy installed there, or runs where it is; the
// install itself, asking an installed launcher for its version, and the Linux
// desktop entry. Free of shared state; runs before any window exists.
namespace aw::FirstRun {

// Asks the launcher executable at the path for its version; none when it
// gives none.
using VersionQuery = std::function<std::optional<std::string>(const std::string& exe)>;

// The launcher's own files, which an install copies: the launcher executable
// first, then every library that the launcher loads from its own folder. A
// fixed list per platform identifier.
std::span<const std::string_view> LauncherFiles(std::string_view platform);

// The per-user install folder: on "win-x64" the local application data folder
// joined with "AshfenWarden"; on any other platform the home folder joined
// with ".local", "share" and "ashfenwarden". Throws what UserFolders throws.
std::string DefaultFolder(std::string_view platform);

// True when both are the same folder: full paths without a trailing
// separator, equal ignoring case. Throws what FileSystem::FullPath throws.
bool SameFolder(std::string_view a, std::string_view b);

// The first-run decision for the build running from the folder `here`, whose
// version is `current_version`, and the install folder `target`. Rules in
// order: the same folder runs here; without `force`, a `here` holding a
// "client" folder or a "launcher.json" runs here; a refused target throws
// InvalidOperationError with Problem's text; then no installed executable,
// no version from `ask_version` (called at most once, only then), an older or
// newer installed version, and for the same version whether SameFiles holds,
// decide between Install and StartInstalled. Throws the file system's errors.
FirstRunPlan Plan(const std::string& here, const std::string& target, std::string_view platform,
                  std::string_view current_version, const VersionQuery& ask_version, bool force);

// Why `target` must not receive the launcher, or none: "<target> is a git
// checkout; the launcher is never installed into one" when it or its "client"
// folder holds ".git", else "<target> is a file". Throws the file system's
// errors.
std::optional<std::string> Problem(const std::string& target);

// The launcher files (in list order) that are not files in `source`.
std::vector<std::string> Missing(const std::string& source, std::string_view platform);

// True when every launcher file is a file in both folders with the same
// length and the same SHA-256. Throws the errors of reading them.
bool SameFiles(const std::string& here, const std::string& target, std::string_view platform);

// Installs the launcher files of `source` into `target`: copies them into
// ".aw-launcher/setup" inside `target`, then SelfUpdate::Apply with aside,
// then removes "setup". Returns the installed executable's full path. Throws
// InvalidDataError "<names> missing next to the launcher: unpack the whole
// download first", InvalidOperationError with Problem's text and
// OwnFolders::RefuseAt's refusal ("launcher", "launcher folder") of a link or
// mount point at the target's ".aw-launcher" before anything is written; IoError "<copy>: the copy
// is cut short"; Apply's and the file system's errors (the staging folder then stays).
std::string Install(const std::string& source, const std::string& target,
                    std::string_view platform);

// The version that the launcher executable `exe` prints for "--version" when
// started with AW_LAUNCHER_INSTALLED=1: its whole standard output, trimmed,
// when that is the version text of a build that trusts the same kind of key
// as this one (BuildVersionText::VersionOf), without the development key's
// mark. None when it is not, when the start fails
// or the system refuses, or when it runs longer than `limit` (it is then
// killed with every process it started). Throws only what no launcher could
// cause (InvalidArgumentError for a path holding a NUL).
std::optional<std::string> AskVersion(const std::string& exe, std::chrono::nanoseconds limit);

// The text of the desktop entry that starts the launcher `exe` with the icon
// file `icon`: the Exec value quoted and escaped so that a desktop-entry reader
// gets `exe` back whole. Throws InvalidArgumentError "<path>: a control
// character in a path" (exe judged first), or "<path>: a path that is not
// valid UTF-8", when a path cannot be written into the entry intact.
std::string DesktopEntry(std::string_view exe, std::string_view icon);

}  // namespace aw::FirstRun
