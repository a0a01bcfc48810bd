#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>

namespace aw {

// Calls `work(index, token)` once for each index below `count`, on up to
// `workers` threads (at least one, never more than `count`) that each take
// the next index from a shared counter as they become free, so indexes start
// in ascending order. `token` stops when `cancel` does or when a call has
// failed. The first failure stops the handing out of indexes; once every
// thread has ended it is rethrown as it was thrown. Throws
// OperationCancelledError when `cancel` stopped and no call failed.
void ParallelFor(std::size_t count, std::int32_t workers, const std::stop_token& cancel,
                 const std::function<void(std::size_t, const std::stop_token&)>& work);

}  // namespace aw
