#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>

// Bounded parallel loops for the engine's own parallel work (the download's
// file fetches, the checks of staged and installed files).
namespace aw::Parallel {

// One call of a loop's body: the index, and a token that follows the loop's
// cancellation and also stops when another call has failed.
using Body = std::function<void(std::size_t, const std::stop_token&)>;

// Calls `body` once for each index below `count`, on up to `workers` threads
// (at least one, never more than `count`), each a std::jthread that takes the
// next index as it becomes free, so indexes start in ascending order. Returns
// when every call has returned. The first failure stops the handing out of
// indexes and stops the token of the running calls; once every thread has
// ended it is rethrown as it was thrown. When `cancel` stops before every
// index has run, throws OperationCancelledError (or the first failure, when
// a call failed). Nothing is thrown from inside a thread.
void ForEach(std::size_t count, std::int32_t workers, const std::stop_token& cancel,
             const Body& body);

}  // namespace aw::Parallel
