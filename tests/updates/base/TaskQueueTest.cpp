/*
 * Checks TaskQueue, which runs added tasks on its own threads and reports through Wait. A failure
 * or a cancel by the caller stops the token that running tasks hold; Wait then throws once they
 * have ended, and later calls of Add throw too. Destroying the queue also stops the tasks and
 * waits for them, so what a running task captures by reference must outlive the queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stop_token>
#include <vector>

#include "support/AwaitStop.h"
#include "support/ExpectThrows.h"
#include "updates/base/Errors.h"
#include "updates/base/TaskQueue.h"

namespace aw {
namespace {

using test::AwaitStop;

TEST(TaskQueueTest, RunsEveryTaskOnceBeforeWaitReturns) {
    std::vector<std::atomic<int>> runs(500);
    TaskQueue queue(4, 3, {});
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // i is copied, because the loop may have moved on by the time the task runs.
        queue.Add([&runs, i](const std::stop_token&) { ++runs[i]; });
    }
    queue.Wait();
    for (const std::atomic<int>& count : runs) {
        EXPECT_EQ(count.load(), 1);
    }
    queue.Add([&runs](const std::stop_token&) { ++runs[0]; });
    queue.Wait();
    EXPECT_EQ(runs[0].load(), 2) << "the queue goes on after a wait";
}

TEST(TaskQueueTest, TheFirstFailureStopsTheRunningTasksAndComesBackOnce) {
    std::atomic<int> stopped{0};
    TaskQueue queue(3, 8, {});
    for (int i = 0; i < 2; ++i) {
        // These two hold their threads until the failure comes, so the failing task needs a third
        // one.
        queue.Add([&](const std::stop_token& token) {
            AwaitStop(token);
            ++stopped;
            throw OperationCancelledError();
        });
    }
    queue.Add([](const std::stop_token&) { throw IoError("disk full"); });
    test::ExpectThrows<IoError>([&] { queue.Wait(); }, "disk full");
    EXPECT_EQ(stopped.load(), 2) << "Wait returns once the running tasks have ended";
    bool ran = false;
    // The queue keeps the failure: Add throws it instead of taking the task.
    test::ExpectThrows<IoError>([&] { queue.Add([&](const std::stop_token&) { ran = true; }); },
                                "disk full");
    EXPECT_FALSE(ran);
}

TEST(TaskQueueTest, ACancelEndsTheWaitAndRefusesMoreTasks) {
    std::stop_source cancel;
    TaskQueue queue(1, 1, cancel.get_token());
    queue.Add([&](const std::stop_token& token) {
        cancel.request_stop();
        EXPECT_TRUE(token.stop_requested()) << "the task's token follows the caller";
    });
    // The task itself ended normally; the caller's cancel alone makes Wait throw.
    test::ExpectThrows<OperationCancelledError>([&] { queue.Wait(); },
                                                "the operation was cancelled");
    test::ExpectThrows<OperationCancelledError>([&] { queue.Add([](const std::stop_token&) {}); },
                                                "the operation was cancelled");
}

TEST(TaskQueueTest, GoingAwayStopsTheRunningTasks) {
    std::promise<void> started;
    std::atomic<bool> stopped{false};
    {
        TaskQueue queue(2, 2, {});
        queue.Add([&](const std::stop_token& token) {
            started.set_value();
            AwaitStop(token);
            stopped = true;
        });
        // Without this wait the queue could go away before the task has begun, and stopped might
        // never be set.
        started.get_future().wait();
    }
    EXPECT_TRUE(stopped.load());
}

}  // namespace
}  // namespace aw
