#pragma once

#include <exception>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "core/Completion.h"
#include "core/IDispatcher.h"
#include "core/Task.h"
#include "updates/base/Cancellation.h"

namespace aw {

// What `work` gives when called with a stop token.
template <class Work>
using BlockingResult = std::invoke_result_t<Work&, const std::stop_token&>;

// Runs the blocking `work(token)` (an engine call) off the UI thread
// (IDispatcher::RunInBackground) and
// gives its result or error back on the dispatcher's thread. A token that has
// already stopped ends the task with OperationCancelledError before `work`
// starts. Otherwise the task ends only when `work` has returned, so that
// nothing it uses goes away under it: a stop reaches the work through the
// token, and the work ends with its own cancellation. Throws
// std::system_error when no thread can be started.
template <class Work>
Task<BlockingResult<Work>> RunBlocking(IDispatcher& dispatcher, std::stop_token token, Work work) {
    using Result = BlockingResult<Work>;
    ThrowIfCancelled(token);
    Completion<Result> done(dispatcher);
    dispatcher.RunInBackground([done, token, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work(token);
                done.Complete();
            } else {
                done.Complete(work(token));
            }
        } catch (...) {
            done.Fail(std::current_exception());
        }
    });
    co_return co_await done;
}

}  // namespace aw
