#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace aw {

// What to start and how. Texts are UTF-8 and must not hold a NUL character.
struct ProcessStartInfo {
    // The program's path, taken as it is: never searched for on the PATH and
    // never handed to a shell. A relative path is relative to the current
    // folder, not to WorkingFolder.
    std::string Executable;
    // The arguments after the program's own name, each arriving as one
    // argument exactly as given.
    std::vector<std::string> Arguments;
    // The child's current folder; empty keeps this process's current folder.
    std::string WorkingFolder;
    // Variables set in the child's copy of this process's environment; an
    // inherited one of the same name is replaced, never duplicated.
    std::map<std::string, std::string> Variables;
    // Inherited variables that the child does not get.
    std::vector<std::string> RemovedVariables;
    // Starts the child as the leader of a process group of its own, so that
    // KillTree reaches everything it starts in turn, but for what leaves the
    // group on purpose (on Windows, a start that breaks away from the job).
    bool NewProcessGroup = false;
    // Captures the child's standard output and standard error (read while
    // WaitForExit runs); otherwise the child shares this process's.
    bool CaptureOutput = false;
    // With CaptureOutput, the most bytes kept of each stream. What the child
    // writes beyond them is still read, so it never blocks, but dropped, so
    // that a child writing without end cannot fill this process's memory.
    std::size_t CaptureLimit = std::numeric_limits<std::size_t>::max();
};

// A started child process. The child inherits no handle of this process other
// than its standard streams (or the capture pipes). Not copyable; an object is
// used by one thread at a time. Letting go of a Process that was not waited for
// (destructor, StartDetached) leaves the child running and has its exit
// reaped in the background, so no finished child lingers.
class Process {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the child. Throws FileNotFoundError when the executable or the
    // working folder is missing, AccessDeniedError when it may not be run,
    // IoError for other refusals of the system, InvalidArgumentError for a
    // text with a NUL character or a variable name that is empty or holds '='.
    [[nodiscard]] static Process Start(const ProcessStartInfo& info);

    // Starts the child and lets go of it at once: nothing waits for it and its
    // exit is reaped in the background. Returns its process id, which only
    // names it while it runs. Throws what Start throws.
    static std::int32_t StartDetached(const ProcessStartInfo& info);

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // The child's process id.
    std::int32_t Pid() const noexcept { return pid_; }

    // Waits until the child has exited, `limit` has passed, or `cancel` is
    // stopped, whichever comes first; a stop wakes the wait at once. Returns
    // true when the child has exited (also when it already had), false
    // otherwise: the caller tells a stop from the limit by its token. Captured
    // output is read meanwhile; once the child has exited, what it wrote is
    // complete. Throws IoError when the system fails the wait.
    bool WaitForExit(const std::stop_token& cancel = {},
                     std::optional<Clock::duration> limit = std::nullopt);

    // The exit code once WaitForExit has returned true; none when the child
    // was ended by a signal. Throws InvalidOperationError before that.
    std::optional<std::int32_t> ExitCode() const;
    // The number of the signal that ended the child once WaitForExit has
    // returned true; none when it exited by itself, and always on Windows,
    // which has no signals. Throws InvalidOperationError before that.
    std::optional<std::int32_t> Signal() const;
    // The signal's name ("SIGSEGV"), or "" when this system names no such
    // signal (every number on Windows). Throws nothing but std::bad_alloc.
    static std::string SignalName(std::int32_t signal);

    // Kills the child and, when it leads a process group of its own, every
    // process still in that group (also after the child itself has ended).
    // Returns without waiting; a child that has already ended is no error.
    // Throws AccessDeniedError or IoError when the system refuses.
    void KillTree();

    // What the child wrote to its standard output and standard error so far,
    // up to CaptureLimit bytes each (empty without CaptureOutput).
    const std::string& StandardOutput() const noexcept { return output_; }
    const std::string& StandardError() const noexcept { return error_; }

private:
    // The platform's handles of the child. Letting go of them lets go of a
    // child that has not been reaped.
    struct State;

    Process(std::string executable, std::int32_t pid, std::unique_ptr<State> state) noexcept;
    // Throws the InvalidArgumentError that Start documents.
    static void Check(const ProcessStartInfo& info);
    // The time at which a wait with `limit` gives up; none for no limit.
    static std::optional<Clock::time_point> Deadline(std::optional<Clock::duration> limit);
    // Takes what the captured streams hold now, keeping at most
    // capture_limit_ bytes of each.
    void ReadOutput();
    // Reads what one captured stream holds now into `buffer`, without
    // blocking. Returns 0 when it holds nothing more for now, has ended (its
    // pipe is then closed) or was never captured.
    std::size_t ReadSome(bool error_stream, std::span<char> buffer);
    // Records the ended child's status and the rest of its output.
    void Reap();

    std::string executable_;  // the full path, for messages
    std::int32_t pid_ = 0;
    std::string output_;
    std::string error_;
    std::size_t capture_limit_ = 0;
    bool exited_ = false;
    std::optional<std::int32_t> exit_code_;
    std::optional<std::int32_t> signal_;
    std::unique_ptr<State> state_;
};

}  // namespace aw
