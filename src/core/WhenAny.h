#pragma once

#include <cstddef>

#include "core/Completion.h"
#include "core/IDispatcher.h"
#include "core/Task.h"

namespace aw {

namespace detail {

// Completes `first` with `index` once `task` has ended.
template <class T>
Task<void> SignalWhenDone(Task<T>& task, std::size_t index, Completion<std::size_t> first) {
    co_await task.Done();
    first.Complete(index);
}

}  // namespace detail

// Waits until either task has ended and gives which: 0 for `first`, 1 for
// `second` (0 when both already have). Takes neither result: await the tasks
// afterwards for their values or errors. When neither has ended yet, the
// answer comes through the dispatcher. Both tasks must stay in place (not
// moved) until this task ends.
template <class A, class B>
Task<std::size_t> WhenAny(IDispatcher& dispatcher, Task<A>& first, Task<B>& second) {
    if (first.IsDone()) {
        co_return 0;
    }
    if (second.IsDone()) {
        co_return 1;
    }
    Completion<std::size_t> winner(dispatcher);
    // The signals run on by themselves and have no error to lose: Done()
    // throws nothing and a second Complete is ignored.
    static_cast<void>(detail::SignalWhenDone(first, 0, winner));
    static_cast<void>(detail::SignalWhenDone(second, 1, winner));
    co_return co_await winner;
}

}  // namespace aw
