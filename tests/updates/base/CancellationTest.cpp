/*
 * Tests cancellation checks, linked stop sources, interruptible sleeps and timed stop sources.
 * Where a stop is expected, a test sleeps for up to 30 s on a token due to stop far sooner, so
 * false from SleepFor shows that the stop ended the wait. TimedOut then tells a limit that ran out
 * from a stopped parent.
 */
#include "updates/base/Cancellation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "updates/base/Errors.h"

namespace aw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(CancellationTest, ThrowIfCancelledThrowsOnlyAfterAStop) {
    std::stop_source source;
    EXPECT_NO_THROW(ThrowIfCancelled(source.get_token()));
    source.request_stop();
    EXPECT_THROW(ThrowIfCancelled(source.get_token()), OperationCancelledError);
    // A default token has no stop state, so no stop can ever be requested on it.
    EXPECT_NO_THROW(ThrowIfCancelled(std::stop_token()));
}

TEST(CancellationTest, LinkedSourceFollowsItsParentButNotTheOtherWay) {
    std::stop_source parent;
    {
        // This child goes away with its scope, before the parent is stopped below.
        LinkedStopSource child(parent.get_token());
        child.RequestStop();
        EXPECT_TRUE(child.StopRequested());
        EXPECT_FALSE(parent.stop_requested());
    }
    LinkedStopSource child(parent.get_token());
    parent.request_stop();
    EXPECT_TRUE(child.Token().stop_requested());

    LinkedStopSource late(parent.get_token());
    EXPECT_TRUE(late.StopRequested()) << "a parent stopped before the link still stops the child";
}

TEST(CancellationTest, SleepEndsEarlyWhenAStopArrivesDuringTheWait) {
    std::stop_source parent;
    LinkedStopSource child(parent.get_token());
    // The jthread is declared last and joins when destroyed, so the parent outlives its use there.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(50ms);
        parent.request_stop();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(SleepFor(30s, child.Token()));
    // The bound leaves a slow machine ample time after the 50 ms stop, yet stays well below the
    // full 30 s.
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST(CancellationTest, SleepRunsItsCourseWithoutAStop) {
    std::stop_source source;
    EXPECT_TRUE(SleepFor(1ms, source.get_token()));
}

TEST(CancellationTest, TimedSourceStopsWhenItsLimitRunsOut) {
    std::stop_source parent;
    TimedStopSource timed(parent.get_token(), 20ms);
    EXPECT_FALSE(SleepFor(30s, timed.Token()));
    EXPECT_TRUE(timed.TimedOut());
    // A limit running out stops the timed source alone, not its parent.
    EXPECT_FALSE(parent.stop_requested());
}

TEST(CancellationTest, TimedSourceStopsWithItsParentWithoutTimingOut) {
    std::stop_source parent;
    TimedStopSource timed(parent.get_token(), 30s);
    std::jthread stopper([&] {
        std::this_thread::sleep_for(20ms);
        parent.request_stop();
    });
    EXPECT_FALSE(SleepFor(30s, timed.Token()));
    // The parent stopped after about 20 ms, long before the 30 s limit.
    EXPECT_FALSE(timed.TimedOut());
}

TEST(CancellationTest, TimedSourceWithoutALimitDoesNotStop) {
    // Braces are needed: with parentheses this line would declare a function.
    TimedStopSource timed{std::stop_token()};
    EXPECT_TRUE(SleepFor(30ms, timed.Token()));
    EXPECT_FALSE(timed.TimedOut());
}

TEST(CancellationTest, ReArmingPostponesTheStop) {
    TimedStopSource timed(std::stop_token(), 150ms);
    // Re-armed every 10 ms for well past the first limit, it must not fire.
    const auto until = Clock::now() + 400ms;
    while (Clock::now() < until) {
        // Each call puts the stop 150 ms from now, and the next call follows after about 10 ms.
        timed.CancelAfter(150ms);
        ASSERT_FALSE(timed.Token().stop_requested());
        std::this_thread::sleep_for(10ms);
    }
    // Once the re-arming ends, the last limit still runs out.
    EXPECT_FALSE(SleepFor(30s, timed.Token()));
    EXPECT_TRUE(timed.TimedOut());
}

TEST(CancellationTest, ReArmingToAnEarlierTimeTakesEffect) {
    TimedStopSource timed(std::stop_token(), 1h);
    // If the hour still held, the sleep below would run its full 30 s and return true.
    timed.CancelAfter(20ms);
    EXPECT_FALSE(SleepFor(30s, timed.Token()));
    EXPECT_TRUE(timed.TimedOut());
}

TEST(CancellationTest, ManyTimedSourcesShareTheTimer) {
    std::vector<std::unique_ptr<TimedStopSource>> sources;
    for (int i = 0; i < 100; ++i) {
        // The limits spread over 1 to 10 ms, with ten sources on each: i = 23 gives 4 ms.
        sources.push_back(std::make_unique<TimedStopSource>(std::stop_token(), 1ms * (i % 10 + 1)));
    }
    for (auto& source : sources) {
        EXPECT_FALSE(SleepFor(30s, source->Token()));
    }
}

}  // namespace
}  // namespace aw
