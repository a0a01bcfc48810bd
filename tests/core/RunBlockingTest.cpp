/*
 * Checks that RunBlocking runs work on another thread and hands its result, error or cancellation
 * back through a Task. The calling thread drives a ManualDispatcher until the task is done and
 * then reads Result, which returns the value or throws.
 */
#include "core/RunBlocking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/ManualDispatcher.h"
#include "support/Throws.h"
#include "updates/base/Cancellation.h"
#include "updates/base/Errors.h"

namespace aw {
namespace {

TEST(RunBlockingTest, TheResultComesBackOnTheDispatchersThread) {
    ManualDispatcher dispatcher;
    const std::thread::id ui_thread = std::this_thread::get_id();
    // Atomic because the worker writes it and the test's thread reads it.
    std::atomic<bool> ran_elsewhere = false;
    Task<std::string> task = RunBlocking(dispatcher, {}, [&](const std::stop_token&) {
        ran_elsewhere = std::this_thread::get_id() != ui_thread;
        return std::string("plan");
    });
    dispatcher.RunUntil([&] { return task.IsDone(); });
    EXPECT_TRUE(ran_elsewhere);
    EXPECT_EQ(task.Result(), "plan");
}

TEST(RunBlockingTest, TheWorksErrorComesBackUnchanged) {
    ManualDispatcher dispatcher;
    Task<void> task = RunBlocking(
        dispatcher, {}, [](const std::stop_token&) { throw FilesInUseException({"bin/a"}); });
    dispatcher.RunUntil([&] { return task.IsDone(); });
    // Result throws the work's exception with its own type and message, though it was raised on
    // another thread.
    const auto message = test::ThrownMessage<FilesInUseException>([&] { task.Result(); });
    EXPECT_NE(message.find("(bin/a)"), std::string::npos) << message;
}

TEST(RunBlockingTest, AStoppedTokenEndsItAsCancelledBeforeTheWorkStarts) {
    ManualDispatcher dispatcher;
    std::stop_source stop;
    stop.request_stop();
    bool started = false;
    Task<int> task = RunBlocking(dispatcher, stop.get_token(), [&](const std::stop_token&) {
        started = true;
        return 1;
    });
    // Done without the dispatcher having run, since no work was handed over.
    ASSERT_TRUE(task.IsDone());
    EXPECT_FALSE(started);
    EXPECT_THROW(task.Result(), OperationCancelledError);
}

TEST(RunBlockingTest, AStopDuringTheWorkEndsItOnceTheWorkHasEnded) {
    ManualDispatcher dispatcher;
    std::stop_source stop;
    std::atomic<bool> waiting = false;
    std::atomic<bool> work_ended = false;
    Task<void> task = RunBlocking(dispatcher, stop.get_token(), [&](const std::stop_token& token) {
        waiting = true;
        SleepFor(std::chrono::hours(1), token);
        work_ended = true;
        ThrowIfCancelled(token);
    });
    // Waits until the work is running. A stop requested earlier could end the task before the work
    // starts, which is the case tested above.
    while (!waiting) {
        std::this_thread::yield();
    }
    stop.request_stop();
    dispatcher.RunUntil([&] { return task.IsDone(); });
    // SleepFor returns early on the stop, and the task is not done before the work has ended. The
    // work can therefore use the test's local variables by reference.
    EXPECT_TRUE(work_ended);
    EXPECT_THROW(task.Result(), OperationCancelledError);
}

}  // namespace
}  // namespace aw
