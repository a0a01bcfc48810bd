#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/IDispatcher.h"

namespace aw {

// A dispatcher whose queue runs only when its owner says so, on the owner's
// thread: tests and benchmarks drive the flows step by step with it. Work may
// be posted from any thread. Its clock stands still until Advance moves it,
// so delays end exactly when a test wants them to.
class ManualDispatcher final : public IDispatcher {
public:
    using Clock = std::chrono::steady_clock;

    ManualDispatcher() = default;
    // Waits for the background work to end; queued work is dropped.
    ~ManualDispatcher() override;
    ManualDispatcher(const ManualDispatcher&) = delete;
    ManualDispatcher& operator=(const ManualDispatcher&) = delete;

    void Post(std::function<void()> work) override;
    // Queues `work` when the clock has been advanced by `delay` from now,
    // unless `cancel` has stopped by then.
    void PostAfter(std::chrono::nanoseconds delay, std::stop_token cancel,
                   std::function<void()> work) override;

    // Runs `work` on a thread of its own, counted until it returns.
    void RunInBackground(std::function<void()> work) override;

    // Runs the queued work, and the work that it queues in turn, until the
    // queue is empty; background work that is still running is not waited
    // for. Returns how many pieces ran. Throws what the work throws.
    std::size_t RunQueued();

    // Runs the queued work, and the work that it queues in turn, until the
    // queue is empty and no background work runs (waiting for it). Returns
    // how many pieces ran. Throws what the work throws (the rest stays
    // queued).
    std::size_t RunUntilIdle();

    // Runs queued work, waiting for work from other threads whenever the
    // queue is empty, until `done` holds (checked first, then after each
    // piece).
    void RunUntil(const std::function<bool()>& done);

    // Waits until work is queued or `deadline` passes; true when work is
    // queued.
    bool WaitForWork(Clock::time_point deadline);

    // Moves the clock on by `span`, queues the delayed work that is due by
    // then in order of its time, and runs until idle.
    void Advance(std::chrono::nanoseconds span);

    // The time the clock has been advanced by since construction.
    std::chrono::nanoseconds Now() const;

private:
    struct Timer {
        std::stop_token cancel;
        std::function<void()> work;
    };

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    std::size_t in_background_ = 0;
    std::chrono::nanoseconds now_{0};
    std::multimap<std::chrono::nanoseconds, Timer> timers_;
};

}  // namespace aw
