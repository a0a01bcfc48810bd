#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Looking at other processes from a test, and setting up programs to run.
namespace aw::test {

// The state letter of the process in /proc ('R', 'S', 'Z' for one that ended
// and was not reaped, ...; on Windows 'R' while it runs and 'Z' once it has
// ended while a handle still holds it), or none when there is no such process.
std::optional<char> ProcessState(std::int32_t pid);

// True when the process no longer runs: gone, or ended and not yet reaped by
// its parent (an orphan waits for whoever adopts it).
bool Ended(std::int32_t pid);

// Ends the process at once (SIGKILL; TerminateProcess on Windows); one that
// is gone already is no error.
void Kill(std::int32_t pid);

// The full path of this process's own executable, as the system tells it
// (/proc/self/exe; GetModuleFileNameW on Windows).
std::string OwnExecutable();

// Checks `condition` every few milliseconds until it holds (true) or `limit`
// passes (false). For waiting on another process, never for measuring time:
// the limit only ends a test that would otherwise hang.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// Copies the program at `program` to `path` as an executable file, so that it
// runs from there.
void CopyProgram(const std::string& program, const std::string& path);

}  // namespace aw::test
