#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace aw {

// Where the flows of the window run: one thread (the UI thread) that takes
// posted work one piece at a time, in the order it was posted. Every wait of
// a flow resumes through it. The window implements it over its toolkit's
// event loop; tests use ManualDispatcher.
//
// A dispatcher must outlive every piece of work posted to it and every
// background call (RunBlocking, Delay) whose result comes back through it.
class IDispatcher {
public:
    virtual ~IDispatcher() = default;

    // Queues `work` to run on the UI thread after the work queued before it.
    // Callable from any thread; never runs `work` inside the call. Throws
    // nothing but std::bad_alloc.
    virtual void Post(std::function<void()> work) = 0;

    // Posts `work` once `delay` has passed, unless `cancel` stops before;
    // stopped, `work` is dropped without running. Callable from any thread.
    // This default waits on a thread of its own; a toolkit may use its
    // timers, and ManualDispatcher uses a clock of its own. Throws
    // std::system_error when no thread can be started.
    virtual void PostAfter(std::chrono::nanoseconds delay, std::stop_token cancel,
                           std::function<void()> work);

    // Runs the blocking `work` off the UI thread (RunBlocking's engine
    // calls); `work` catches its own errors and posts its result. This
    // default starts a thread of its own for it. Throws std::system_error
    // when no thread can be started.
    virtual void RunInBackground(std::function<void()> work);
};

}  // namespace aw
