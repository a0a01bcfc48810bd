#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

namespace aw {

// Throws OperationCancelledError when `token` has been asked to stop.
void ThrowIfCancelled(const std::stop_token& token);

// Sleeps for `duration` unless `token` stops first. Returns true when the whole
// time passed, false when the token stopped the wait.
bool SleepFor(std::chrono::steady_clock::duration duration, const std::stop_token& token);

namespace detail {
// Passes a stop request on to another source.
struct StopForwarder {
    std::stop_source target;
    void operator()() const noexcept { target.request_stop(); }
};
}  // namespace detail

// A stop source that also stops when its parent token stops. Stopping it does
// not stop the parent. Not movable: the link refers to the source in place.
class LinkedStopSource {
public:
    explicit LinkedStopSource(const std::stop_token& parent);
    LinkedStopSource(const LinkedStopSource&) = delete;
    LinkedStopSource& operator=(const LinkedStopSource&) = delete;

    std::stop_token Token() const noexcept { return source_.get_token(); }
    void RequestStop() noexcept { source_.request_stop(); }
    bool StopRequested() const noexcept { return source_.stop_requested(); }

private:
    std::stop_source source_;
    std::stop_callback<detail::StopForwarder> link_;
};

// A linked stop source that also stops when a time limit runs out. The limit
// can be armed at construction or later, and re-armed at any time (a stall
// timer re-arms it for every chunk, so re-arming is a single atomic store).
// One shared timer thread serves every source in the process.
class TimedStopSource {
public:
    using Clock = std::chrono::steady_clock;

    // Linked to `parent`, with no time limit until CancelAfter arms one.
    explicit TimedStopSource(const std::stop_token& parent);
    // Linked to `parent`, stopping `limit` from now.
    TimedStopSource(const std::stop_token& parent, Clock::duration limit);
    ~TimedStopSource();
    TimedStopSource(const TimedStopSource&) = delete;
    TimedStopSource& operator=(const TimedStopSource&) = delete;

    std::stop_token Token() const noexcept;
    // (Re-)arms the limit: the source stops `limit` from now unless re-armed again.
    void CancelAfter(Clock::duration limit);
    // True when the time limit, not the parent, stopped the source.
    bool TimedOut() const noexcept;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::stop_callback<detail::StopForwarder> link_;
};

}  // namespace aw
