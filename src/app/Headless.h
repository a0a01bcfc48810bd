#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/Text.h"
#include "updates/InstallProgress.h"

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
// made or last printed, and for every sample whose Done has reached Total.
// Lines are printed on the reporting thread.
ProgressSink Progress(Clock clock = std::chrono::steady_clock::now);

}  // namespace aw::Headless
