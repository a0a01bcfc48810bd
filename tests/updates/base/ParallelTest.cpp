/*
 * Checks Parallel::ForEach, which hands indexes to a limited number of threads and returns only
 * when the running bodies have ended. Each body gets a stop token that fires when another index
 * fails or the caller cancels; ForEach then hands out no more indexes and throws. The tests record
 * from inside the bodies and look at the results after the return.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

#include "support/AwaitStop.h"
#include "support/ExpectThrows.h"
#include "updates/base/Errors.h"
#include "updates/base/Parallel.h"

namespace aw {
namespace {

using test::AwaitStop;

TEST(ParallelTest, EveryIndexRunsOnceOnNoMoreThreadsThanAsked) {
    std::vector<std::atomic<int>> runs(200);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    Parallel::ForEach(runs.size(), 3, {}, [&](std::size_t index, const std::stop_token&) {
        const int now = ++running;
        int seen = most.load();
        // Raises most to now unless another thread has stored at least as much. A failed exchange
        // loads the current value into seen, so the comparison is made afresh: with now 2 and a
        // stored 3 the loop ends.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        {
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        ++runs[index];
        --running;
    });
    EXPECT_TRUE(
        std::ranges::all_of(runs, [](const std::atomic<int>& count) { return count == 1; }));
    EXPECT_LE(most.load(), 3);
    EXPECT_LE(threads.size(), 3u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id())) << "the caller only waits";
}

TEST(ParallelTest, TheFirstFailureStopsTheOthersAndIsRethrownAfterThem) {
    std::atomic<int> stopped{0};
    test::ExpectThrows<InvalidDataError>(
        [&] {
            // Four threads for four indexes: with three, the waiting bodies could hold them all
            // and index 3 would never run to stop them.
            Parallel::ForEach(4, 4, {}, [&](std::size_t index, const std::stop_token& token) {
                if (index == 3) {
                    throw InvalidDataError("index 3 failed");
                }
                // The others only end when the failure stops them.
                AwaitStop(token);
                ++stopped;
                throw OperationCancelledError();
            });
        },
        "index 3 failed");
    EXPECT_EQ(stopped.load(), 3);
}

TEST(ParallelTest, NothingIsHandedOutAfterAFailure) {
    std::vector<std::size_t> ran;
    // One thread runs the indexes in order, which makes the list exact and lets a plain vector do
    // without a lock.
    EXPECT_THROW(Parallel::ForEach(10, 1, {},
                                   [&](std::size_t index, const std::stop_token&) {
                                       ran.push_back(index);
                                       if (index == 2) {
                                           throw IoError("disk full");
                                       }
                                   }),
                 IoError);
    EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(ParallelTest, ACancelStopsTheHandingOutAndEndsCancelled) {
    std::stop_source cancel;
    std::vector<std::size_t> ran;
    test::ExpectThrows<OperationCancelledError>(
        [&] {
            Parallel::ForEach(10, 1, cancel.get_token(),
                              [&](std::size_t index, const std::stop_token& token) {
                                  ran.push_back(index);
                                  cancel.request_stop();
                                  EXPECT_TRUE(token.stop_requested()) << "follows the caller";
                              });
        },
        "the operation was cancelled");
    // One element of value 0, not an empty list: index 0 ended normally, yet the call reports the
    // cancel.
    EXPECT_EQ(ran, std::vector<std::size_t>{0});
}

TEST(ParallelTest, ACancelAfterTheLastIndexIsNoFailure) {
    std::stop_source cancel;
    // No index is left to hand out when the cancel comes, so ForEach returns normally; an
    // exception would fail the test.
    Parallel::ForEach(2, 2, cancel.get_token(), [&](std::size_t index, const std::stop_token&) {
        if (index == 1) {
            cancel.request_stop();
        }
    });
}

TEST(ParallelTest, NoIndexesMeansNoCall) {
    std::stop_source cancelled;
    cancelled.request_stop();
    bool called = false;
    // Even a token stopped beforehand raises nothing when there is no work.
    Parallel::ForEach(0, 8, cancelled.get_token(),
                      [&](std::size_t, const std::stop_token&) { called = true; });
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace aw
