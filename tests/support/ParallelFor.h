#pragma once

#include <cstddef>
#include <functional>

namespace aw::test {

// Calls `work` once for each index below `count`, on as many threads as the
// machine has cores, and returns when every call has ended. The first
// exception stops the handing out of further indexes and is rethrown.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace aw::test
