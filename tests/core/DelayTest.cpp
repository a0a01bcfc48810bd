/*
 * Checks Delay and WhenAny mostly on a clock that the test moves by hand, so waits of seconds take
 * no real time. A Delay ends when its span has passed or its token stops, and a stop comes out of
 * Result as OperationCancelledError. The WhenAny tests race a question, answered through a
 * Completion, against a Delay and read the index of the winner, 0 or 1. The loser goes on running
 * and its result can still be read later.
 */
#include "core/Delay.h"

#include <gtest/gtest.h>

#include "core/Completion.h"
#include "core/ManualDispatcher.h"
#include "core/WhenAny.h"
#include "updates/base/Errors.h"

namespace aw {
namespace {

using namespace std::chrono_literals;

TEST(DelayTest, EndsWhenTheClockHasMovedOnByTheWholeSpan) {
    ManualDispatcher dispatcher;
    Task<void> delay = Delay(dispatcher, 2s, {});
    // One millisecond short of the span must not end it; the next one makes 1999 + 1 = 2000 and
    // does.
    dispatcher.Advance(1999ms);
    EXPECT_FALSE(delay.IsDone());
    dispatcher.Advance(1ms);
    ASSERT_TRUE(delay.IsDone());
    EXPECT_NO_THROW(delay.Result());
}

TEST(DelayTest, AStopEndsTheWaitAtOnceAsCancelled) {
    ManualDispatcher dispatcher;
    std::stop_source stop;
    Task<void> delay = Delay(dispatcher, 2s, stop.get_token());
    stop.request_stop();
    // The clock has not moved, so the stop alone must end the wait.
    dispatcher.RunUntilIdle();
    ASSERT_TRUE(delay.IsDone());
    EXPECT_THROW(delay.Result(), OperationCancelledError);
    // The timer that was due later does nothing.
    dispatcher.Advance(2s);
}

TEST(DelayTest, AnAlreadyStoppedTokenEndsItBeforeItWaits) {
    ManualDispatcher dispatcher;
    std::stop_source stop;
    stop.request_stop();
    Task<void> delay = Delay(dispatcher, 2s, stop.get_token());
    // Neither the clock nor the dispatcher has run: the task is done when Delay returns.
    ASSERT_TRUE(delay.IsDone());
    EXPECT_THROW(delay.Result(), OperationCancelledError);
}

TEST(DelayTest, TheDefaultClockOfADispatcherIsReal) {
    // A dispatcher that only implements Post gets PostAfter on a thread.
    class PlainDispatcher : public IDispatcher {
    public:
        // PostAfter is left to the interface's default. The work it posts is forwarded to the
        // inner dispatcher, whose RunUntil runs it on the test's thread.
        void Post(std::function<void()> work) override { inner.Post(std::move(work)); }
        ManualDispatcher inner;
    } dispatcher;
    Task<void> delay = Delay(dispatcher, 1ms, {});
    dispatcher.inner.RunUntil([&] { return delay.IsDone(); });
    EXPECT_NO_THROW(delay.Result());

    std::stop_source stop;
    // With a real clock an hour would never pass here, so this ends only if the stop cuts the
    // timer's wait short.
    Task<void> stopped = Delay(dispatcher, std::chrono::hours(1), stop.get_token());
    stop.request_stop();
    dispatcher.inner.RunUntil([&] { return stopped.IsDone(); });
    EXPECT_THROW(stopped.Result(), OperationCancelledError);
}

// Turns a completion into a task, which is what WhenAny takes.
Task<int> Answer(Completion<int> answer) {
    co_return co_await answer;
}

TEST(WhenAnyTest, GivesTheTaskThatEndedFirstAndLeavesBothResults) {
    ManualDispatcher dispatcher;
    Completion<int> answer(dispatcher);
    Task<int> question = Answer(answer);
    Task<void> poll = Delay(dispatcher, 2s, {});
    Task<std::size_t> first = WhenAny(dispatcher, question, poll);
    dispatcher.Advance(2s);
    ASSERT_TRUE(first.IsDone());
    // Nobody has answered the question, so the poll, second in the list, wins with index 1.
    EXPECT_EQ(first.Result(), 1u);

    // Losing the race neither cancelled the question nor used up its result: it still takes its
    // answer.
    answer.Complete(7);
    dispatcher.RunUntilIdle();
    EXPECT_EQ(question.Result(), 7);
}

TEST(WhenAnyTest, AFirstTaskThatHasEndedWins) {
    ManualDispatcher dispatcher;
    Completion<int> answer(dispatcher);
    answer.Complete(1);
    Task<int> question = Answer(answer);
    Task<void> poll = Delay(dispatcher, 0s, {});
    Task<std::size_t> first = WhenAny(dispatcher, question, poll);
    // The answer was there before the wait, so the question has ended already and WhenAny gives 0
    // without a run of the dispatcher.
    ASSERT_TRUE(first.IsDone());
    EXPECT_EQ(first.Result(), 0u);
    // Lets the poll's timer of zero length fall due before the test's objects go.
    dispatcher.Advance(0s);
}

TEST(WhenAnyTest, AStopOfTheLosersWaitLetsItEndAfterwards) {
    ManualDispatcher dispatcher;
    std::stop_source stop;
    Completion<int> answer(dispatcher);
    Task<int> question = Answer(answer);
    Task<void> poll = Delay(dispatcher, 2s, stop.get_token());
    Task<std::size_t> first = WhenAny(dispatcher, question, poll);
    answer.Complete(3);
    dispatcher.RunUntilIdle();
    EXPECT_EQ(first.Result(), 0u);
    // The poll lost but still waits for its 2 seconds; its own token ends it without moving the
    // clock.
    stop.request_stop();
    dispatcher.RunUntilIdle();
    EXPECT_THROW(poll.Result(), OperationCancelledError);
}

}  // namespace
}  // namespace aw
