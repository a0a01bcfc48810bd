/*
 * Checks the text that Headless prints, in memory: whole lines from Say and the throttled progress
 * lines from the sinks that Progress returns. The fixture replaces the process-wide output for the
 * length of a test and supplies a clock that stands still until the test changes now_. A test sets
 * now_, feeds a sample to a sink and compares the collected text, so the two-second interval is
 * checked without waiting. The output is restored when the fixture is destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Headless.h"
#include "support/FileText.h"
#include "support/LauncherCopy.h"

namespace aw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Takes Say's output for the length of a test.
class HeadlessOutputTest : public ::testing::Test {
protected:
    HeadlessOutputTest()
        : previous_(Headless::SetOutput([this](std::string_view text) { Capture(text); })) {}
    // The body of the destructor runs before the members are destroyed, so the output that writes
    // to them is replaced while they still exist.
    ~HeadlessOutputTest() override { Headless::SetOutput(std::move(previous_)); }

    std::string Output() {
        const std::lock_guard lock(mutex_);
        return output_;
    }

    // A clock that moves only when the test moves it.
    Headless::Clock FakeClock() {
        // Reads now_ through the fixture on every call, so a sink made earlier sees later changes.
        // now_ has no lock; the tests that use this clock stay on one thread.
        return [this] { return Clock::time_point{} + now_; };
    }

    std::chrono::milliseconds now_{0};

private:
    void Capture(std::string_view text) {
        const std::lock_guard lock(mutex_);
        // Byte by byte with a chance for other threads in between, so that
        // lines from writers that are not kept apart would mix.
        for (const char c : text) {
            output_ += c;
            std::this_thread::yield();
        }
    }

    Headless::Output previous_;
    std::mutex mutex_;
    std::string output_;
};

// The first pair of numbers is the one that the progress line shows. The last two are file counts,
// which are printed for the checking phase and are zero here.
InstallProgress Downloading(std::int64_t done, std::int64_t total) {
    return {InstallPhase::Downloading, done, total, "data/a.pak", done, total, 0, 0};
}

TEST_F(HeadlessOutputTest, SayWritesTheLineAndTheLineEnd) {
    Headless::Say("update refused: unsigned");
    Headless::Say("");
    EXPECT_EQ(Output(), test::PlatformLines("update refused: unsigned\n\n"));
}

TEST_F(HeadlessOutputTest, LinesFromSeveralThreadsStayWhole) {
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    {
        // Leaving the block destroys the vector, and each jthread joins then, so every line has
        // been written before the output is read.
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) {
                    Headless::Say("writer " + std::to_string(t) + " says a whole line");
                }
            });
        }
    }
    const std::vector<std::string> lines = test::Lines(Output());
    for (const std::string& line : lines) {
        // "writer " is 7 characters long, so the thread's digit is at index 7. Taking a single
        // character is enough as long as there are at most ten threads.
        ASSERT_EQ(line, "writer " + line.substr(7, 1) + " says a whole line");
    }
    EXPECT_EQ(lines.size(), std::size_t{kThreads * kLines});
}

TEST_F(HeadlessOutputTest, ProgressPrintsEveryTwoSecondsAndOnCompletion) {
    const auto sink = Headless::Progress(FakeClock());
    // One sample each 100 ms. Step 20 is at 2 s with 2.0 MB, step 40 at 4 s with 4.0 MB; step 50
    // is just one second later but prints because it completes the total.
    for (int step = 1; step <= 50; ++step) {
        now_ = step * 100ms;
        sink(Downloading(step * 100000, 5000000));
    }
    EXPECT_EQ(Output(), test::PlatformLines("  2.0 MB of 5.0 MB (40%)\n"
                                            "  4.0 MB of 5.0 MB (80%)\n"
                                            "  5.0 MB of 5.0 MB (100%)\n"));
}

TEST_F(HeadlessOutputTest, EachTotalsCompletionPrintsOnceAndRestartsTheInterval) {
    const auto sink = Headless::Progress(FakeClock());
    now_ = 1s;
    sink(Downloading(1000, 1000));
    now_ = 1010ms;
    sink(Downloading(1000, 1000));
    // 2.5 s after the sink was made but 1.5 s after the completion at 1 s, so silence here shows
    // that the completion restarted the interval. The last sample, 405 ms after the second
    // completion, is silent for the same reason.
    now_ = 2500ms;
    sink(Downloading(0, 2000));
    now_ = 2600ms;
    sink(Downloading(2000, 2000));
    now_ = 3005ms;
    sink(Downloading(1900, 3000));
    EXPECT_EQ(Output(), test::PlatformLines("  1.0 KB of 1.0 KB (100%)\n"
                                            "  2.0 KB of 2.0 KB (100%)\n"));
}

TEST_F(HeadlessOutputTest, ARestartedTransferPrintsItsCompletionOnceAndThenEveryTwoSeconds) {
    // A server that ignores Range restarts a partial pack: every chunk then
    // reports the total again.
    const auto sink = Headless::Progress(FakeClock());
    // The completion prints at 0.1 s, and the repeated total then counts as ordinary progress at
    // 2.1 s and 4.1 s. The next line would be due at 6.1 s, after the last sample at 5 s.
    for (int step = 1; step <= 50; ++step) {
        now_ = step * 100ms;
        sink(Downloading(526100, 526100));
    }
    EXPECT_EQ(Output(), test::PlatformLines("  526.1 KB of 526.1 KB (100%)\n"
                                            "  526.1 KB of 526.1 KB (100%)\n"
                                            "  526.1 KB of 526.1 KB (100%)\n"));
}

TEST_F(HeadlessOutputTest, TheCheckAndTheDownloadOfOneRepairEachPrintTheirCompletion) {
    const auto sink = Headless::Progress(FakeClock());
    // Same total and same instant in both phases: the change of phase alone must let the second
    // completion through.
    sink({InstallPhase::Checking, 3000, 3000, "a", 0, 0, 2, 2});
    sink(Downloading(3000, 3000));
    EXPECT_EQ(Output(), test::PlatformLines("  checked 2 of 2 files, 3.0 KB of 3.0 KB (100%)\n"
                                            "  3.0 KB of 3.0 KB (100%)\n"));
}

TEST_F(HeadlessOutputTest, PercentageIs100WithoutATotal) {
    const auto sink = Headless::Progress(FakeClock());
    // The clock does not move, so both lines print as completions: 0 of 0, and 5 against a total
    // of -1. Neither total may be used as a divisor.
    sink(Downloading(0, 0));
    sink(Downloading(5, -1));
    EXPECT_EQ(Output(), test::PlatformLines("  0 B of 0 B (100%)\n  5 B of -1 B (100%)\n"));
}

TEST_F(HeadlessOutputTest, CheckingSamplesLeadWithTheFileCounts) {
    const auto sink = Headless::Progress(FakeClock());
    now_ = 2s;
    sink({InstallPhase::Checking, 1500, 3000, "a", 0, 0, 1234, 5000});
    now_ = 4s;
    // The same numbers in another phase: the file counts are in the sample but are left out of the
    // line.
    sink({InstallPhase::Applying, 1500, 3000, "a", 0, 0, 1234, 5000});
    EXPECT_EQ(Output(), test::PlatformLines("  checked 1234 of 5000 files, 1.5 KB of 3.0 KB (50%)\n"
                                            "  1.5 KB of 3.0 KB (50%)\n"));
}

TEST_F(HeadlessOutputTest, EachSinkHasItsOwnThrottle) {
    const auto first = Headless::Progress(FakeClock());
    now_ = 1s;
    // The interval runs from the making of the sink. At 2 s the first has waited two seconds and
    // prints, while the second has waited one and stays silent until 3 s.
    const auto second = Headless::Progress(FakeClock());
    now_ = 2s;
    first(Downloading(1, 10));
    second(Downloading(2, 10));
    now_ = 3s;
    second(Downloading(3, 10));
    EXPECT_EQ(Output(), test::PlatformLines("  1 B of 10 B (10%)\n  3 B of 10 B (30%)\n"));
}

}  // namespace
}  // namespace aw
