/*
 * Turns the outcome of a client watch into a one-line record, and a signal number into a phrase
 * for messages.
 */
#include "updates/launch/LaunchWatch.h"

#include "updates/base/Decimal.h"
#include "updates/base/RecordText.h"
#include "updates/platform/Process.h"

namespace aw {

namespace {

std::string TimeSpanText(std::chrono::nanoseconds span) {
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    // Division truncates toward zero: -150 ns is -1 tick, and less than 100 ns either way is 0 and
    // prints without a sign.
    const std::int64_t ticks = span.count() / 100;
    // The magnitude as unsigned, so that the most negative span has one too.
    std::uint64_t left =
        ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
    // The units are peeled off from the smallest up: 90,061.5 s leaves fraction 5,000,000, then 1
    // second, 1 minute, 1 hour and 1 day, printed as 1.01:01:01.5000000.
    const auto fraction = static_cast<std::int64_t>(left % kTicksPerSecond);
    left /= kTicksPerSecond;
    const auto seconds = static_cast<std::int64_t>(left % 60);
    left /= 60;
    const auto minutes = static_cast<std::int64_t>(left % 60);
    left /= 60;
    const auto hours = static_cast<std::int64_t>(left % 24);
    const auto days = static_cast<std::int64_t>(left / 24);

    std::string text = ticks < 0 ? "-" : "";
    if (days != 0) {
        text += PaddedDecimal(days, 1);
        text += '.';
    }
    text += PaddedDecimal(hours, 2);
    text += ':';
    text += PaddedDecimal(minutes, 2);
    text += ':';
    text += PaddedDecimal(seconds, 2);
    if (fraction != 0) {
        text += '.';
        // Seven digits keep the leading zeros: a single tick is .0000001.
        text += PaddedDecimal(fraction, 7);
    }
    return text;
}

}  // namespace

// Signal is not part of the text: a client ended by one shows an empty ExitCode with Crashed =
// True.
std::string ToString(const LaunchWatch& watch) {
    return RecordText("LaunchWatch")
        .Add("Pid", watch.Pid)
        .AddBoolean("ExitedEarly", watch.ExitedEarly)
        .Add("ExitCode", watch.ExitCode ? Decimal(*watch.ExitCode) : std::string())
        .Add("Ran", TimeSpanText(watch.Ran))
        .AddBoolean("Crashed", watch.Crashed())
        .Take();
}

std::string KilledBy(std::int32_t signal) {
    std::string text = "killed by signal " + Decimal(signal);
    const std::string name = Process::SignalName(signal);
    if (!name.empty()) {
        text += " (" + name + ")";
    }
    return text;
}

}  // namespace aw
