#include "updates/base/TaskQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "updates/base/Cancellation.h"
#include "updates/base/Errors.h"

namespace aw {

struct TaskQueue::State {
    State(std::size_t max_waiting, const std::stop_token& cancel)
        : MaxWaiting(std::max<std::size_t>(max_waiting, 1)), Stop(cancel) {}

    // A worker's whole life: the next task until the queue stops.
    void Work() noexcept {
        const std::stop_token token = Stop.Token();
        for (;;) {
            Task task;
            {
                std::unique_lock lock(Mutex);
                Changed.wait(lock, token, [this] { return !Waiting.empty(); });
                if (token.stop_requested()) {
                    return;
                }
                task = std::move(Waiting.front());
                Waiting.pop_front();
                ++Running;
                Changed.notify_all();
            }
            std::exception_ptr failure;
            try {
                task(token);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(Mutex);
            --Running;
            if (failure && !Failure) {
                Failure = std::move(failure);
                Waiting.clear();
                Stop.RequestStop();
            }
            Changed.notify_all();
        }
    }

    // Throws the first failure, or the cancellation once stopped. Called with
    // the lock held.
    void ThrowIfStopped() const {
        if (Failure) {
            std::rethrow_exception(Failure);
        }
        if (Stop.StopRequested()) {
            throw OperationCancelledError();
        }
    }

    const std::size_t MaxWaiting;
    LinkedStopSource Stop;
    std::mutex Mutex;
    std::condition_variable_any Changed;
    std::deque<Task> Waiting;
    std::size_t Running = 0;
    std::exception_ptr Failure;
    // Last: joined before anything they use goes.
    std::vector<std::jthread> Threads;
};

TaskQueue::TaskQueue(std::int32_t workers, std::size_t max_waiting, const std::stop_token& cancel)
    : state_(std::make_unique<State>(max_waiting, cancel)) {
    const auto count = static_cast<std::size_t>(std::max<std::int32_t>(workers, 1));
    state_->Threads.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i) {
            state_->Threads.emplace_back([state = state_.get()] { state->Work(); });
        }
    } catch (...) {
        state_->Stop.RequestStop();
        throw;
    }
}

TaskQueue::~TaskQueue() {
    // The running tasks see their token stop; the workers end and are joined
    // before the state they use goes.
    state_->Stop.RequestStop();
    state_->Threads.clear();
}

void TaskQueue::Add(Task task) {
    State& state = *state_;
    std::unique_lock lock(state.Mutex);
    const std::stop_token token = state.Stop.Token();
    state.Changed.wait(lock, token, [&] { return state.Waiting.size() < state.MaxWaiting; });
    state.ThrowIfStopped();
    state.Waiting.push_back(std::move(task));
    state.Changed.notify_all();
}

void TaskQueue::Wait() {
    State& state = *state_;
    std::unique_lock lock(state.Mutex);
    const std::stop_token token = state.Stop.Token();
    state.Changed.wait(lock, token, [&] { return state.Waiting.empty() && state.Running == 0; });
    // A stop leaves running tasks behind; they end with their token.
    state.Changed.wait(lock, [&] { return state.Running == 0; });
    state.ThrowIfStopped();
}

}  // namespace aw
