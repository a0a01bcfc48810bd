/*
 * Tests how ParallelFor covers its indexes, bounds its threads, passes on a failure and obeys its
 * caller's stop. The bodies may run on several threads at once, so they count through a mutex or
 * an atomic, and the totals are checked once the call is over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "updates/Errors.h"
#include "updates/ParallelFor.h"

namespace aw {
namespace {

TEST(ParallelForTest, EveryIndexRunsOnceOnAtMostTheWorkersAsked) {
    // Counts of -1 and 0 must behave as one worker, and 64 is more than the 40 indexes.
    for (const std::int32_t workers : {-1, 0, 1, 3, 64}) {
        std::mutex lock;
        std::vector<int> runs(40);
        std::set<std::thread::id> threads;
        ParallelFor(runs.size(), workers, {}, [&](std::size_t index, const std::stop_token&) {
            const std::lock_guard guard(lock);
            ++runs[index];
            threads.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(runs, std::vector<int>(40, 1));
        EXPECT_LE(threads.size(), static_cast<std::size_t>(std::max(workers, 1)));
    }
    // With no indexes the body must not run at all.
    ParallelFor(0, 4, {}, [](std::size_t, const std::stop_token&) { FAIL(); });
}

TEST(ParallelForTest, TheFirstFailureStopsTheOthersAndIsRethrown) {
    std::atomic<int> started{0};
    EXPECT_THROW(ParallelFor(1000, 4, {},
                             [&](std::size_t index, const std::stop_token& token) {
                                 ++started;
                                 // The other bodies spin until their token stops, so the call
                                 // could not end if this failure did not reach them.
                                 if (index == 0) {
                                     throw InvalidDataError("first");
                                 }
                                 // The others wait until the failure stops them.
                                 while (!token.stop_requested()) {
                                     std::this_thread::yield();
                                 }
                             }),
                 InvalidDataError);
    // Each of the four workers can start one index at most, as a body leaves only by throwing or
    // after the stop.
    EXPECT_LE(started.load(), 4);
}

TEST(ParallelForTest, AStoppedCallerEndsInACancellation) {
    std::stop_source source;
    std::atomic<int> runs{0};
    EXPECT_THROW(ParallelFor(100, 2, source.get_token(),
                             [&](std::size_t, const std::stop_token&) {
                                 ++runs;
                                 source.request_stop();
                             }),
                 OperationCancelledError);
    // Both workers may have begun an index before the first stop request; no further index may
    // start after it.
    EXPECT_LE(runs.load(), 2);
}

}  // namespace
}  // namespace aw
