#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "app/Headless.h"
#include "app/StandardOutput.h"
#include "updates/base/LineEnd.h"

namespace aw::Headless {

namespace {

struct Console {
    std::mutex mutex;
    Output output = StandardOutput::Write;
};

Console& TheConsole() {
    static Console console;
    return console;
}

std::int64_t Percent(std::int64_t done, std::int64_t total) {
    return total <= 0 ? 100 : done * 100 / total;
}

std::string ProgressLine(const InstallProgress& sample) {
    std::string line = "  ";
    if (sample.Phase == InstallPhase::Checking) {
        line += "checked " + std::to_string(sample.Files) + " of " +
                std::to_string(sample.FilesTotal) + " files, ";
    }
    line += Bytes(sample.Done) + " of " + Bytes(sample.Total) + " (" +
            std::to_string(Percent(sample.Done, sample.Total)) + "%)";
    return line;
}

struct Throttle {
    static constexpr std::chrono::seconds kInterval{2};

    explicit Throttle(Clock clock_in) : clock(std::move(clock_in)), last(clock()) {}

    // True when a line is due now; restarts the interval then. The first
    // sample that reaches its total prints at once; later ones at or above
    // the same total (a restarted transfer counts its bytes again, a pack
    // reports its last chunk once more) wait their turn like any other.
    bool Due(const InstallProgress& sample) {
        const std::lock_guard lock(mutex);
        const auto now = clock();
        const bool first_completion =
            sample.Done >= sample.Total && completed.emplace(sample.Phase, sample.Total).second;
        if (now - last < kInterval && !first_completion) {
            return false;
        }
        last = now;
        return true;
    }

    Clock clock;
    std::mutex mutex;
    std::chrono::steady_clock::time_point last;
    // The totals whose completion has been printed, per phase.
    std::set<std::pair<InstallPhase, std::int64_t>> completed;
};

}  // namespace

Output SetOutput(Output output) {
    Console& console = TheConsole();
    const std::lock_guard lock(console.mutex);
    return std::exchange(console.output, std::move(output));
}

void Say(std::string_view line) {
    std::string text(line);
    text += LineEnd();
    Console& console = TheConsole();
    const std::lock_guard lock(console.mutex);
    console.output(text);
}

ProgressSink Progress(Clock clock) {
    auto throttle = std::make_shared<Throttle>(std::move(clock));
    return [throttle](const InstallProgress& sample) {
        if (throttle->Due(sample)) {
            Say(ProgressLine(sample));
        }
    };
}

}  // namespace aw::Headless
