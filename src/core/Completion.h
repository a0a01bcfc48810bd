#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/IDispatcher.h"

namespace aw {

// A one-shot result that a flow waits for: a question's answer, or what a
// worker thread computed. Only the first Complete or Fail counts. Completing
// it never resumes the waiter inside the completing call: the waiter resumes
// afterwards, through the dispatcher, on the UI thread. Copies share one
// result. Complete and Fail may be called from any thread; one coroutine at a
// time may wait.
template <class T = void>
class Completion {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    explicit Completion(IDispatcher& dispatcher) : state_(std::make_shared<State>(dispatcher)) {}

    // Sets the value; false (and nothing changes) when already completed.
    // Throws nothing but std::bad_alloc (from posting the waiter).
    bool Complete(Stored value) requires(!std::is_void_v<T>) {
        return Settle(std::move(value), nullptr);
    }
    bool Complete() requires std::is_void_v<T> { return Settle(std::monostate{}, nullptr); }
    // Sets the error the waiter gets; false when already completed.
    bool Fail(std::exception_ptr error) { return Settle(std::nullopt, std::move(error)); }

    bool IsCompleted() const {
        const std::lock_guard lock(state_->mutex);
        return state_->completed;
    }

    // Waits for the result: gives the value (moved out) or throws the error.
    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const {
                const std::lock_guard lock(state->mutex);
                return state->completed;
            }
            bool await_suspend(std::coroutine_handle<> waiter) const {
                const std::lock_guard lock(state->mutex);
                if (state->completed) {
                    return false;
                }
                state->waiter = waiter;
                return true;
            }
            T await_resume() const {
                const std::lock_guard lock(state->mutex);
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return std::move(*state->value);
                }
            }
        };
        return Awaiter{state_};
    }

private:
    struct State {
        explicit State(IDispatcher& dispatcher_in) : dispatcher(dispatcher_in) {}
        IDispatcher& dispatcher;
        std::mutex mutex;
        bool completed = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    bool Settle(std::optional<Stored> value, std::exception_ptr error) {
        std::coroutine_handle<> waiter;
        {
            const std::lock_guard lock(state_->mutex);
            if (state_->completed) {
                return false;
            }
            state_->completed = true;
            state_->value = std::move(value);
            state_->error = std::move(error);
            waiter = std::exchange(state_->waiter, {});
        }
        if (waiter) {
            state_->dispatcher.Post([waiter] { waiter.resume(); });
        }
        return true;
    }

    std::shared_ptr<State> state_;
};

}  // namespace aw
