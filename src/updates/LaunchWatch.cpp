/*
 * Turns a LaunchWatch into record text by chaining its fields onto a RecordText and taking the
 * result. The run time goes through TimeSpanText, which joins days, hours, minutes, seconds and
 * fraction from the zero-padded numbers of AppendPadded.
 */
#include "updates/LaunchWatch.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "updates/Decimal.h"
#include "updates/RecordText.h"

namespace aw {

namespace {

// `value` in decimal, padded with zeros to `width` digits.
void AppendPadded(std::string& text, std::int64_t value, int width) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    // A value longer than `width` makes the difference negative; the clamp to 0 keeps the cast to
    // size_t from turning it into a huge count.
    text.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(width - (end - digits), 0)), '0');
    text.append(digits, end);
}

// Works in ticks of 100 ns and drops the remainder, so a span of -50 ns comes out as 00:00:00
// without a sign. Days and fraction appear only when nonzero: 90,061.5 s gives 1.01:01:01.5000000.
std::string TimeSpanText(std::chrono::nanoseconds span) {
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    const std::int64_t ticks = span.count() / 100;
    // The magnitude as unsigned, so that the most negative span has one too.
    std::uint64_t left =
        ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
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
        AppendPadded(text, days, 1);
        text += '.';
    }
    AppendPadded(text, hours, 2);
    text += ':';
    AppendPadded(text, minutes, 2);
    text += ':';
    AppendPadded(text, seconds, 2);
    if (fraction != 0) {
        text += '.';
        AppendPadded(text, fraction, 7);
    }
    return text;
}

}  // namespace

std::string ToString(const LaunchWatch& watch) {
    return RecordText("LaunchWatch")
        .Add("Pid", watch.Pid)
        .AddBoolean("ExitedEarly", watch.ExitedEarly)
        .Add("ExitCode", watch.ExitCode ? Decimal(*watch.ExitCode) : std::string())
        .Add("Ran", TimeSpanText(watch.Ran))
        .AddBoolean("Crashed", watch.Crashed())
        .Take();
}

}  // namespace aw
