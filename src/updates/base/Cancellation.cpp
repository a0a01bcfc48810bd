/*
 * Builds cancellation on standard stop tokens: a check that throws, a sleep that a token can cut
 * short, and stop sources linked to a parent, one kind with a time limit. CancelAfter stores the
 * deadline in the shared State and queues a wake-up only if none is scheduled as early. The timer
 * thread later compares the deadline with the clock and either stops the source or queues another
 * wake-up. A mutex guards the queue, while State is shared through atomics.
 */
#include "updates/base/Cancellation.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "updates/base/Errors.h"

namespace aw {

void ThrowIfCancelled(const std::stop_token& token) {
    if (token.stop_requested()) {
        throw OperationCancelledError();
    }
}

bool SleepFor(std::chrono::steady_clock::duration duration, const std::stop_token& token) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wake-up does not end the sleep; only the elapsed
    // time or the token does.
    wake.wait_for(lock, token, duration, [] { return false; });
    return !token.stop_requested();
}

// If `parent` has already stopped, the callback runs during construction, so `source_` has to be
// initialized before `link_`.
LinkedStopSource::LinkedStopSource(const std::stop_token& parent)
    : source_(), link_(parent, detail::StopForwarder{source_}) {}

struct TimedStopSource::State {
    std::stop_source source;
    // Nanoseconds on the steady clock; kNever while no limit is armed.
    std::atomic<Clock::rep> deadline{kNever};
    // The earliest wake-up queued for this source, so that re-arming to a later
    // time queues nothing.
    std::atomic<Clock::rep> scheduled{kNever};
    std::atomic<bool> timed_out{false};
    static constexpr Clock::rep kNever = std::numeric_limits<Clock::rep>::max();
};

namespace {

using Clock = TimedStopSource::Clock;

// The process's one timer thread. Each entry is a wake-up for one source;
// when a source was re-armed to a later deadline meanwhile, the entry is simply
// scheduled again for that deadline, so re-arming never takes the lock.
class TimerThread {
public:
    static TimerThread& Instance() {
        static TimerThread instance;
        return instance;
    }

    void Schedule(const std::shared_ptr<TimedStopSource::State>& state, Clock::time_point when) {
        {
            std::lock_guard lock(mutex_);
            queue_.push(Entry{when, state});
        }
        wake_.notify_one();
    }

private:
    struct Entry {
        Clock::time_point when;
        std::weak_ptr<TimedStopSource::State> state;
        bool operator>(const Entry& other) const { return when > other.when; }
    };

    TimerThread() : thread_([this](std::stop_token stop) { Run(stop); }) {}

    void Run(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            if (queue_.empty()) {
                wake_.wait(lock, stop, [this] { return !queue_.empty(); });
                continue;
            }
            const Clock::time_point next = queue_.top().when;
            if (Clock::now() < next) {
                wake_.wait_until(lock, stop, next, [this, next] {
                    return !queue_.empty() && queue_.top().when < next;
                });
                continue;
            }
            Entry entry = queue_.top();
            queue_.pop();
            // Fire may take the same mutex through Schedule, and request_stop runs stop callbacks
            // on this thread, so the lock cannot be held here.
            lock.unlock();
            Fire(entry);
            lock.lock();
        }
    }

    void Fire(const Entry& entry) {
        std::shared_ptr<TimedStopSource::State> state = entry.state.lock();
        if (!state) {
            return;
        }
        // Cleared before the deadline is read: a CancelAfter running at the same time either sees
        // kNever and queues its own wake-up, or has stored its deadline in time to be read here.
        state->scheduled = TimedStopSource::State::kNever;
        const Clock::rep deadline = state->deadline.load();
        if (deadline == TimedStopSource::State::kNever) {
            return;
        }
        const Clock::time_point due{Clock::duration(deadline)};
        if (due > Clock::now()) {
            state->scheduled = deadline;
            Schedule(state, due);
            return;
        }
        if (!state->source.stop_requested()) {
            // Set first, so that code woken by the stop already finds TimedOut true.
            state->timed_out = true;
            state->source.request_stop();
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue_;
    // Declared last, so it starts once the queue exists and is stopped and joined before the queue
    // is destroyed.
    std::jthread thread_;
};

}  // namespace

TimedStopSource::TimedStopSource(const std::stop_token& parent)
    : state_(std::make_shared<State>()), link_(parent, detail::StopForwarder{state_->source}) {}

TimedStopSource::TimedStopSource(const std::stop_token& parent, Clock::duration limit)
    : TimedStopSource(parent) {
    CancelAfter(limit);
}

TimedStopSource::~TimedStopSource() = default;

std::stop_token TimedStopSource::Token() const noexcept {
    return state_->source.get_token();
}

void TimedStopSource::CancelAfter(Clock::duration limit) {
    const Clock::rep deadline = (Clock::now() + limit).time_since_epoch().count();
    state_->deadline = deadline;
    Clock::rep scheduled = state_->scheduled.load();
    // Armed for 30 s at time 0 and again at 10 s, the deadline is 40 s while 30 s stays scheduled,
    // so nothing is queued and Fire schedules the rest at 30 s. A failed exchange reloads
    // `scheduled` for another comparison.
    while (deadline < scheduled) {
        if (state_->scheduled.compare_exchange_weak(scheduled, deadline)) {
            TimerThread::Instance().Schedule(state_, Clock::time_point(Clock::duration(deadline)));
            return;
        }
    }
}

bool TimedStopSource::TimedOut() const noexcept {
    return state_->timed_out.load();
}

}  // namespace aw
