#include "core/Delay.h"

#include "core/Completion.h"
#include "updates/base/Cancellation.h"
#include "updates/base/Errors.h"

namespace aw {

Task<void> Delay(IDispatcher& dispatcher, std::chrono::nanoseconds duration,
                 std::stop_token cancel) {
    ThrowIfCancelled(cancel);
    // True when the time passed, false when the stop came first.
    Completion<bool> elapsed(dispatcher);
    const std::stop_callback on_stop(cancel, [elapsed]() mutable { elapsed.Complete(false); });
    dispatcher.PostAfter(duration, cancel, [elapsed]() mutable { elapsed.Complete(true); });
    if (!co_await elapsed) {
        throw OperationCancelledError();
    }
}

}  // namespace aw
