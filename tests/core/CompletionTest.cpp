/*
 * Pins down how a Completion hands a value or an error to the coroutine that awaits it. A
 * ManualDispatcher runs posted work when the test tells it to, so completing and resuming can be
 * checked as separate steps, and the count from RunUntilIdle shows how many resumptions were
 * posted. The last test leaves completions aside and checks the dispatcher's own order under posts
 * from several threads.
 */
#include "core/Completion.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/ManualDispatcher.h"
#include "core/Task.h"
#include "support/Throws.h"
#include "updates/base/Errors.h"

namespace aw {
namespace {

// The coroutine runs at once up to the co_await. It holds its own copy of the completion, yet
// answering the test's copy wakes it, as copies share one state. `resumed` is a reference and must
// outlive the task.
Task<std::string> Wait(Completion<std::string> answer, bool& resumed) {
    std::string value = co_await answer;
    resumed = true;
    co_return value;
}

TEST(CompletionTest, CompletingNeverResumesTheWaiterInsideTheCall) {
    ManualDispatcher dispatcher;
    Completion<std::string> answer(dispatcher);
    bool resumed = false;
    Task<std::string> waiter = Wait(answer, resumed);

    EXPECT_TRUE(answer.Complete("retry"));
    EXPECT_FALSE(resumed);
    EXPECT_EQ(dispatcher.RunUntilIdle(), 1u);
    EXPECT_TRUE(resumed);
    EXPECT_EQ(waiter.Result(), "retry");
}

TEST(CompletionTest, OnlyTheFirstAnswerCounts) {
    ManualDispatcher dispatcher;
    Completion<std::string> answer(dispatcher);
    bool resumed = false;
    Task<std::string> waiter = Wait(answer, resumed);

    EXPECT_TRUE(answer.Complete("dismissed"));
    EXPECT_FALSE(answer.Complete("retry"));
    // A failure after an answer is refused just like a second answer, so the waiter below still
    // gets "dismissed".
    EXPECT_FALSE(answer.Fail(std::make_exception_ptr(IoError("late"))));
    // The waiter was posted once only.
    EXPECT_EQ(dispatcher.RunUntilIdle(), 1u);
    EXPECT_EQ(waiter.Result(), "dismissed");
}

TEST(CompletionTest, AnAnswerGivenBeforeTheWaitIsTakenAtOnce) {
    ManualDispatcher dispatcher;
    Completion<std::string> answer(dispatcher);
    answer.Complete("skip");
    bool resumed = false;
    Task<std::string> waiter = Wait(answer, resumed);
    EXPECT_TRUE(resumed);
    // The wait never suspended, so there was no resumption to post.
    EXPECT_EQ(dispatcher.RunUntilIdle(), 0u);
    EXPECT_EQ(waiter.Result(), "skip");
}

TEST(CompletionTest, AFailureReachesTheWaiter) {
    ManualDispatcher dispatcher;
    Completion<std::string> answer(dispatcher);
    bool resumed = false;
    Task<std::string> waiter = Wait(answer, resumed);
    answer.Fail(std::make_exception_ptr(HttpRequestError("connection refused")));
    dispatcher.RunUntilIdle();
    // The failure comes out of the waiter's Result with its own type and message, having passed
    // through the co_await in Wait.
    EXPECT_EQ(test::ThrownMessage<HttpRequestError>([&] { waiter.Result(); }),
              "connection refused");
}

TEST(CompletionTest, WorkerThreadsCompleteAndTheWaitersResumeOnTheDispatchersThread) {
    ManualDispatcher dispatcher;
    constexpr int kWaiters = 16;
    std::vector<Completion<int>> completions(kWaiters, Completion<int>(dispatcher));
    // The vector was filled with copies of one completion, which share a state: the first answer
    // would have counted for all 16. Here each gets a state of its own.
    for (auto& completion : completions) {
        completion = Completion<int>(dispatcher);
    }
    const std::thread::id ui_thread = std::this_thread::get_id();
    int resumed_here = 0;
    std::vector<Task<void>> waiters;
    for (auto& completion : completions) {
        // The lambda captures nothing and takes parameters instead: those live in the coroutine's
        // frame, while captures would go with the temporary lambda before the coroutine resumes.
        waiters.push_back([](Completion<int> value, std::thread::id ui, int& count) -> Task<void> {
            co_await value;
            count += std::this_thread::get_id() == ui ? 1 : 0;
        }(completion, ui_thread, resumed_here));
    }
    {
        // The threads are joined at the end of this block, so the 16 answers have been given
        // before the dispatcher runs.
        std::vector<std::jthread> workers;
        for (int i = 0; i < kWaiters; ++i) {
            workers.emplace_back([&completions, i] { completions[i].Complete(i); });
        }
    }
    dispatcher.RunUntil([&] { return resumed_here == kWaiters; });
    EXPECT_EQ(resumed_here, kWaiters);
}

TEST(ManualDispatcherTest, WorkPostedFromWorkerThreadsRunsInPostingOrderOfEachThread) {
    ManualDispatcher dispatcher;
    constexpr int kThreads = 8;
    constexpr int kPosts = 500;
    // `seen` and `ran` are touched by posted work, which runs on the test's thread, so they need
    // no lock.
    std::vector<std::vector<int>> seen(kThreads);
    int ran = 0;
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; i < kPosts; ++i) {
                    dispatcher.Post([&, t, i] {
                        seen[t].push_back(i);
                        ++ran;
                    });
                }
            });
        }
        // Runs while the workers may still be posting, until 8 * 500 = 4000 pieces of work have
        // run.
        dispatcher.RunUntil([&] { return ran == kThreads * kPosts; });
    }
    // Each thread posted 0 to 499 in rising order, so 500 sorted entries show that nothing was
    // lost or overtaken. The order between threads is left open.
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(kPosts));
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }
}

}  // namespace
}  // namespace aw
