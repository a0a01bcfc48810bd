#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace aw {

// The outcome of watching a started client for an early exit.
struct LaunchWatch {
    std::int32_t Pid = 0;
    // True when the client ended within the watch window.
    bool ExitedEarly = false;
    // The client's exit code when it ended within the window; none when the
    // window passed first or a signal ended it.
    std::optional<std::int32_t> ExitCode;
    // From the start of the watch to its end.
    std::chrono::nanoseconds Ran{0};
    // The signal that ended the client within the window (POSIX); none when
    // it exited by itself or still ran.
    std::optional<std::int32_t> Signal{};

    // Ended within the window with an exit code other than 0, or with none.
    bool Crashed() const noexcept { return ExitedEarly && ExitCode != 0; }

    bool operator==(const LaunchWatch&) const = default;
};

// "LaunchWatch { Pid = 12, ExitedEarly = True, ExitCode = 1, Ran = 00:00:01.5000000,
// Crashed = True }": a missing exit code prints as nothing, Ran as
// [-][d.]hh:mm:ss[.fffffff] in 100-nanosecond units, the fraction only when
// it is not zero.
std::string ToString(const LaunchWatch& watch);

// "killed by signal 11 (SIGSEGV)"; without the name in brackets for a number
// that this system has no name for.
std::string KilledBy(std::int32_t signal);

}  // namespace aw
