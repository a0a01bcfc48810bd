#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

namespace aw {

// Runs `work` on a detached thread of its own, counted in `count` (which
// `mutex` guards) from this call until `work` has returned. Then, with
// `mutex` held, the count drops and `ended` runs (it wakes the owner's
// waiters); that is the last thing the thread does with its owner, so an
// owner that waits under `mutex` for a count of 0 may go once it sees one.
// `work` catches its own errors. Throws std::system_error when no thread can
// be started, the count then unchanged.
void RunCountedThread(std::mutex& mutex, std::size_t& count, std::function<void()> work,
                      std::function<void()> ended);

}  // namespace aw
