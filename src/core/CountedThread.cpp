#include "core/CountedThread.h"

#include <thread>
#include <utility>

namespace aw {

void RunCountedThread(std::mutex& mutex, std::size_t& count, std::function<void()> work,
                      std::function<void()> ended) {
    {
        const std::lock_guard lock(mutex);
        ++count;
    }
    try {
        std::thread([&mutex, &count, work = std::move(work), ended = std::move(ended)] {
            work();
            // What the work posted is queued before the count drops.
            const std::lock_guard lock(mutex);
            --count;
            ended();
        }).detach();
    } catch (...) {
        // A count that never drops would keep the owner waiting for good.
        const std::lock_guard lock(mutex);
        --count;
        throw;
    }
}

}  // namespace aw
