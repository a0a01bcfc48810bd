/*
 * Small coroutines that log to a trace or return a value are driven through Completions, to pin
 * down when a Task starts, suspends, ends and is freed. Calling one runs its body up to the first
 * wait on an open Completion; completing that and then draining the ManualDispatcher carries it
 * on. Result() is read once the task has ended.
 */
#include "core/Task.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Completion.h"
#include "core/ManualDispatcher.h"
#include "support/Throws.h"
#include "updates/base/Errors.h"

namespace aw {
namespace {

// Records, in order, what the coroutines under test did.
using Trace = std::vector<std::string>;

Task<int> Answer(Trace& trace, Completion<int> input) {
    trace.push_back("started");
    // The parameter is a copy, yet Complete() on the test's own object wakes this wait: copies of
    // a Completion share one state.
    const int value = co_await input;
    trace.push_back("resumed");
    co_return value * 2;
}

TEST(TaskTest, StartsAtOnceAndRunsUntilItsFirstRealWait) {
    ManualDispatcher dispatcher;
    Trace trace;
    Completion<int> input(dispatcher);
    Task<int> task = Answer(trace, input);
    EXPECT_EQ(trace, Trace{"started"});
    EXPECT_FALSE(task.IsDone());

    input.Complete(21);
    dispatcher.RunUntilIdle();
    EXPECT_EQ(trace, (Trace{"started", "resumed"}));
    EXPECT_EQ(task.Result(), 42);
}

Task<int> Immediate(int value) {
    co_return value;
}

Task<int> AddOne(Task<int> inner) {
    // co_await binds tighter than +, so 1 is added to the awaited result: 41 becomes 42. The inner
    // task has already ended, so no dispatcher is needed.
    co_return co_await inner + 1;
}

TEST(TaskTest, ATaskThatNeverWaitsEndsBeforeItIsReturned) {
    Task<int> task = Immediate(41);
    EXPECT_TRUE(task.IsDone());
    Task<int> outer = AddOne(std::move(task));
    ASSERT_TRUE(outer.IsDone());
    EXPECT_EQ(outer.Result(), 42);
}

Task<void> Fails(Completion<> gate) {
    co_await gate;
    throw InvalidDataError("a hash does not match");
}

Task<int> Middle(Completion<> gate) {
    // The error from Fails is rethrown at this wait, so co_return 1 is not reached and the error
    // ends up in Middle's own Task.
    co_await Fails(gate);
    co_return 1;
}

Task<std::string> Top(Completion<> gate) {
    try {
        co_await Middle(gate);
    } catch (const InvalidDataError& error) {
        co_return std::string("caught: ") + error.what();
    }
    co_return "nothing thrown";
}

TEST(TaskTest, AnErrorTravelsThroughSeveralAwaits) {
    ManualDispatcher dispatcher;
    Completion<> top_gate(dispatcher);
    Completion<> middle_gate(dispatcher);
    Task<std::string> top = Top(top_gate);
    Task<int> middle = Middle(middle_gate);
    top_gate.Complete();
    middle_gate.Complete();
    dispatcher.RunUntilIdle();
    ASSERT_TRUE(top.IsDone());
    EXPECT_EQ(top.Result(), "caught: a hash does not match");
    ASSERT_TRUE(middle.IsFaulted());
    EXPECT_EQ(test::ThrownMessage<InvalidDataError>([&] { middle.Result(); }),
              "a hash does not match");
}

// `frame` lives in the coroutine's frame: it goes when the frame is freed.
Task<void> Guarded(Trace& trace, Completion<> gate, [[maybe_unused]] std::shared_ptr<int> frame) {
    co_await gate;
    trace.push_back("ran to its end");
}

TEST(TaskTest, ATaskDroppedBeforeItsEndRunsOnAndFreesItself) {
    ManualDispatcher dispatcher;
    Trace trace;
    Completion<> gate(dispatcher);
    auto frame = std::make_shared<int>();
    // A weak_ptr does not keep the int alive, so after the move into the coroutine expired() tells
    // whether the frame is gone.
    const std::weak_ptr<int> alive = frame;
    // The Task object goes at once.
    static_cast<void>(Guarded(trace, gate, std::move(frame)));
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(alive.expired());

    gate.Complete();
    dispatcher.RunUntilIdle();
    EXPECT_EQ(trace, Trace{"ran to its end"});
    EXPECT_TRUE(alive.expired());
}

TEST(TaskTest, AnEndedTaskIsFreedWithItsTaskObject) {
    ManualDispatcher dispatcher;
    Trace trace;
    Completion<> gate(dispatcher);
    // With the gate complete beforehand, Guarded runs to its end inside the call, without
    // RunUntilIdle().
    gate.Complete();
    auto frame = std::make_shared<int>();
    const std::weak_ptr<int> alive = frame;
    {
        Task<void> task = Guarded(trace, gate, std::move(frame));
        EXPECT_EQ(trace, Trace{"ran to its end"});
        EXPECT_FALSE(alive.expired());
    }
    EXPECT_TRUE(alive.expired());
}

Task<void> WaitForEnd(Trace& trace, Task<void>& task, std::string name) {
    // Done() is called before the coroutine first suspends. The reference dangles after
    // task.reset(), so nothing past this wait may touch task.
    co_await task.Done();
    trace.push_back(name);
}

TEST(TaskTest, SeveralWaitersLearnOfTheEndAlsoOfADroppedTask) {
    ManualDispatcher dispatcher;
    Trace trace;
    Completion<> gate(dispatcher);
    auto frame = std::make_shared<int>();
    const std::weak_ptr<int> alive = frame;
    std::optional<Task<void>> task = Guarded(trace, gate, std::move(frame));
    static_cast<void>(WaitForEnd(trace, *task, "first waiter"));
    static_cast<void>(WaitForEnd(trace, *task, "second waiter"));
    // Both waiters are already suspended on Done(); they wake after Guarded ends, in the order in
    // which they began to wait.
    task.reset();
    gate.Complete();
    dispatcher.RunUntilIdle();
    EXPECT_EQ(trace, (Trace{"ran to its end", "first waiter", "second waiter"}));
    EXPECT_TRUE(alive.expired());
}

}  // namespace
}  // namespace aw
