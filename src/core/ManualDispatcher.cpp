/*
 * Keeps posted work in a queue and delayed work in a map sorted by due time, and runs both on the
 * thread that calls the Run methods or Advance. Delayed work reaches the queue only through
 * Advance. One mutex guards the queue, the timers, the clock and the background count, and one
 * condition variable signals both new work and the end of background work.
 */
#include "core/ManualDispatcher.h"

#include <utility>

#include "core/CountedThread.h"

namespace aw {

ManualDispatcher::~ManualDispatcher() {
    std::unique_lock lock(mutex_);
    // Background threads are given mutex_, in_background_ and a callback on this object, so the
    // members must outlive them.
    posted_.wait(lock, [this] { return in_background_ == 0; });
}

void ManualDispatcher::Post(std::function<void()> work) {
    // Notified under the lock: once the owner has seen the work, the poster
    // no longer touches the dispatcher, which may then go.
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    posted_.notify_all();
}

void ManualDispatcher::PostAfter(std::chrono::nanoseconds delay, std::stop_token cancel,
                                 std::function<void()> work) {
    const std::lock_guard lock(mutex_);
    timers_.emplace(now_ + delay, Timer{std::move(cancel), std::move(work)});
}

void ManualDispatcher::RunInBackground(std::function<void()> work) {
    RunCountedThread(mutex_, in_background_, std::move(work), [this] { posted_.notify_all(); });
}

std::size_t ManualDispatcher::RunQueued() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                return ran;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Called with the mutex released, so the work may itself post. It is already off the
        // queue, so if it throws, only the rest remains.
        work();
        ++ran;
    }
}

std::size_t ManualDispatcher::RunUntilIdle() {
    std::size_t ran = 0;
    for (;;) {
        ran += RunQueued();
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this] { return !queue_.empty() || in_background_ == 0; });
        // The wait also ends when the last background work does, so an empty queue here means that
        // none is running either.
        if (queue_.empty()) {
            return ran;
        }
    }
}

void ManualDispatcher::RunUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            posted_.wait(lock, [this] { return !queue_.empty(); });
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

bool ManualDispatcher::WaitForWork(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return posted_.wait_until(lock, deadline, [this] { return !queue_.empty(); });
}

void ManualDispatcher::Advance(std::chrono::nanoseconds span) {
    {
        const std::lock_guard lock(mutex_);
        now_ += span;
        // The clock has already jumped: with timers at 5 and 10 ms, Advance(10 ms) from 0 queues
        // both, and both see Now() as 10 ms or later.
        while (!timers_.empty() && timers_.begin()->first <= now_) {
            Timer timer = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            if (!timer.cancel.stop_requested()) {
                queue_.push_back(std::move(timer.work));
            }
        }
    }
    RunUntilIdle();
}

std::chrono::nanoseconds ManualDispatcher::Now() const {
    const std::lock_guard lock(mutex_);
    return now_;
}

}  // namespace aw
