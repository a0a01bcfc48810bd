/*
 * Workers draw indexes from one shared counter until it reaches the count or a call throws; the
 * first exception is kept under a mutex and rethrown after all threads have joined.
 */
#include "support/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace aw::test {

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr failure;
    const auto worker = [&] {
        for (std::size_t index = next++; index < count && !failed; index = next++) {
            try {
                work(index);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure) {
                    failure = std::current_exception();
                }
                failed = true;
            }
        }
    };
    const std::size_t threads =
        std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    {
        std::vector<std::jthread> pool;
        // Starts at 1 because the caller works too: 3 indexes on 8 cores start 2 threads.
        for (std::size_t i = 1; i < threads; ++i) {
            pool.emplace_back(worker);
        }
        worker();
    }
    // The pool's block has joined its threads, so this needs no lock.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace aw::test
