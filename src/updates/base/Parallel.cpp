#include "updates/base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "updates/base/Cancellation.h"
#include "updates/base/Errors.h"

namespace aw::Parallel {

namespace {

// What the threads of one loop share.
class Loop {
public:
    Loop(std::size_t count, const std::stop_token& cancel, const Body& body)
        : count_(count), stop_(cancel), body_(body) {}

    // A thread's whole life: indexes until none is left or the loop stops.
    void Work() noexcept {
        const std::stop_token token = stop_.Token();
        while (!token.stop_requested()) {
            const std::size_t index = next_.fetch_add(1);
            if (index >= count_) {
                return;
            }
            try {
                body_(index, token);
                ++finished_;
            } catch (...) {
                Fail(std::current_exception());
                return;
            }
        }
    }

    // Keeps the first failure and stops every other call.
    void Fail(std::exception_ptr failure) noexcept {
        {
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::move(failure);
            }
        }
        stop_.RequestStop();
    }

    // Called once every thread has ended.
    void Rethrow() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (finished_.load() < count_) {
            throw OperationCancelledError();
        }
    }

private:
    const std::size_t count_;
    LinkedStopSource stop_;
    const Body& body_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> finished_{0};
    std::mutex mutex_;
    std::exception_ptr failure_;
};

}  // namespace

void ForEach(std::size_t count, std::int32_t workers, const std::stop_token& cancel,
             const Body& body) {
    if (count == 0) {
        return;
    }
    Loop loop(count, cancel, body);
    const std::size_t threads = std::min<std::size_t>(count, std::max<std::int32_t>(workers, 1));
    {
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        try {
            for (std::size_t i = 0; i < threads; ++i) {
                pool.emplace_back([&loop] { loop.Work(); });
            }
        } catch (...) {
            // The threads already running stop early; they are joined below.
            loop.Fail(std::current_exception());
        }
    }
    loop.Rethrow();
}

}  // namespace aw::Parallel
