/*
 * Waits on a condition that is never true, so only the stop ends it.
 */
#include "support/AwaitStop.h"

#include <condition_variable>
#include <mutex>

namespace aw::test {

void AwaitStop(const std::stop_token& token) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait(lock, token, [] { return false; });
}

}  // namespace aw::test
