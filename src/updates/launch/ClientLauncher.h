#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "updates/launch/LaunchWatch.h"
#include "updates/platform/Process.h"

// Starting the game client from a client folder with a fresh launch token, and
// watching it for an early exit. Free of shared state; the callers start one
// client at a time per folder, as two starts would overwrite each other's
// token file.
namespace aw::ClientLauncher {

// The client's file name: "Ashfen.exe" for the platform "win-x64" (exactly),
// "ashfenwarden" for any other.
std::string ExecutableName(std::string_view platform);

// The token file: `folder` joined with ".aw" and "launch".
std::string TokenPath(std::string_view folder);

// Makes a launch token (32 lower-case hexadecimal digits of 16 random bytes),
// writes it without a line end to the token file (creating ".aw", replacing
// the file whole), and starts the client in `folder` with no arguments, in a
// process group of its own, with AW_LAUNCH set to the token in place of any
// inherited value. The token is in no message. The caller owns the returned
// process and passes it to WatchAsync. Throws the I/O errors of ".aw" and the
// token file and the errors of Process::Start (FileNotFoundError for a
// missing client); the token file stays written when the start fails.
Process Start(const std::string& folder, std::string_view platform);

// Watches `process` for at most `window`. Ended within it (or before the
// watch): ExitedEarly true with its exit code, or the signal that ended it.
// Still running when the window passes: ExitedEarly false, no exit code, and
// the process keeps running. Blocks the calling thread. Throws
// OperationCancelledError when `cancel` stops first (also when the window ran
// out at the same moment), and IoError when the wait itself fails.
LaunchWatch WatchAsync(Process& process, std::chrono::nanoseconds window,
                       const std::stop_token& cancel);

}  // namespace aw::ClientLauncher
