#pragma once

#include <chrono>
#include <stop_token>

#include "core/IDispatcher.h"
#include "core/Task.h"

namespace aw {

// Waits `duration` on the dispatcher's clock (IDispatcher::PostAfter) and
// resumes on its thread. Throws OperationCancelledError when `cancel` has
// stopped before, or stops during the wait: the task then ends at once,
// through the dispatcher, without waiting for the time to pass.
Task<void> Delay(IDispatcher& dispatcher, std::chrono::nanoseconds duration,
                 std::stop_token cancel);

}  // namespace aw
