#pragma once

// How the console mode meets the process's terminal.
namespace aw::ConsoleSetup {

// Sends the console lines to the terminal the launcher was started from: on
// Windows by attaching to the parent's console (a failure is ignored); a
// POSIX process inherits its terminal already. Never throws.
void AttachToParent() noexcept;

// Makes a standard output whose reader has gone (a closed pipe) an error of
// the write, which drops the line, rather than an end of the process in the
// middle of an update. Never throws.
void SurviveClosedOutput() noexcept;

}  // namespace aw::ConsoleSetup
