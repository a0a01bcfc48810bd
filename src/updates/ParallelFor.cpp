/*
 * Spreads indexed calls over a pool of threads that share one counter, one stop source and one
 * failure slot. Each thread runs the same body until the indexes run out or the linked source
 * stops, and the outcome is decided only after the threads are joined.
 */
#include "updates/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "updates/Cancellation.h"

namespace aw {

void ParallelFor(std::size_t count, std::int32_t workers, const std::stop_token& cancel,
                 const std::function<void(std::size_t, const std::stop_token&)>& work) {
    LinkedStopSource stop(cancel);
    std::atomic<std::size_t> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    const auto body = [&] {
        const std::stop_token token = stop.Token();
        for (std::size_t index = next++; index < count && !token.stop_requested(); index = next++) {
            try {
                work(index, token);
            } catch (...) {
                const std::lock_guard lock(failure_lock);
                // Later failures, such as calls that throw because the stop reached them, do not
                // replace the first.
                if (!failure) {
                    failure = std::current_exception();
                }
                stop.RequestStop();
                return;
            }
        }
    };
    const auto threads =
        std::min<std::size_t>(count, static_cast<std::size_t>(std::max<std::int32_t>(workers, 1)));
    {
        // Leaving this block joins the threads, so `failure` can be read below without the lock.
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) {
            pool.emplace_back(body);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    ThrowIfCancelled(cancel);
}

}  // namespace aw
