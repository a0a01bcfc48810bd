#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace aw {

template <class T = void>
class Task;

namespace detail {

// The part of a task's promise that does not depend on its value: who waits
// for it, whether a Task still owns the frame, and the error it ended with.
class TaskPromiseBase {
public:
    // A task starts at once and runs until its first real wait.
    std::suspend_never initial_suspend() const noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
            return self.promise().Finish(self);
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }

    void unhandled_exception() noexcept { error_ = std::current_exception(); }

    // Resumes `waiter` when the task ends. Throws std::bad_alloc.
    void AddWaiter(std::coroutine_handle<> waiter) { waiters_.push_back(waiter); }
    // Nobody owns the task any more: it frees itself when it ends.
    void Detach() noexcept { detached_ = true; }
    bool Faulted() const noexcept { return error_ != nullptr; }

protected:
    void RethrowError() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    // Hands control to the waiters, the last one without growing the stack.
    // A detached task frees itself after resuming them; its waiters only
    // learn that it ended (Task::Done), so they never read its frame.
    std::coroutine_handle<> Finish(std::coroutine_handle<> self) noexcept {
        std::vector<std::coroutine_handle<>> waiters = std::move(waiters_);
        if (detached_) {
            for (std::coroutine_handle<> waiter : waiters) {
                waiter.resume();
            }
            self.destroy();
            return std::noop_coroutine();
        }
        if (waiters.empty()) {
            return std::noop_coroutine();
        }
        for (std::size_t i = 0; i + 1 < waiters.size(); ++i) {
            waiters[i].resume();
        }
        return waiters.back();
    }

    std::vector<std::coroutine_handle<>> waiters_;
    bool detached_ = false;
    std::exception_ptr error_;
};

template <class T>
class TaskPromise : public TaskPromiseBase {
public:
    Task<T> get_return_object() noexcept;
    template <class Value>
    void return_value(Value&& value) {
        value_.emplace(std::forward<Value>(value));
    }
    T TakeResult() {
        RethrowError();
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void TakeResult() const { RethrowError(); }
};

}  // namespace detail

// A coroutine that gives a value of type T (or nothing) or an error. It
// starts at once, runs until its first real wait, and hands its result or
// its error to whoever awaits it. A task whose Task object goes away before
// it ends still runs to its end and then frees itself; its error, if any,
// would be lost, so a Task may not be dropped unused: a flow that nobody
// awaits is handed to LauncherViewModel::Observe, which reports its error.
//
// Tasks are not thread-safe: a task, its Task object and its awaiters live on
// one thread, the UI thread, which is where every wait of the kit resumes.
template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Release();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Release(); }

    // True once the coroutine has ended, with a value or an error.
    bool IsDone() const noexcept { return handle_.done(); }
    // True once the coroutine has ended with an error.
    bool IsFaulted() const noexcept { return IsDone() && handle_.promise().Faulted(); }

    // The value of an ended task (moved out), or its error thrown. For code
    // that is no coroutine and knows the task has ended (tests, the end of a
    // run); calling it earlier is a programming error.
    T Result() { return handle_.promise().TakeResult(); }

    // Waits for the end and gives the value, or throws the error. The value
    // is moved out: await a task once (Done() any number of times).
    auto operator co_await() noexcept {
        struct Awaiter {
            std::coroutine_handle<promise_type> handle;
            bool await_ready() const noexcept { return handle.done(); }
            void await_suspend(std::coroutine_handle<> waiter) const {
                handle.promise().AddWaiter(waiter);
            }
            T await_resume() const { return handle.promise().TakeResult(); }
        };
        return Awaiter{handle_};
    }

    // Waits for the end without taking the value or the error. The waiter
    // may outlive this Task object: it never reads the task's frame.
    auto Done() noexcept {
        struct Awaiter {
            std::coroutine_handle<promise_type> handle;
            bool await_ready() const noexcept { return handle.done(); }
            void await_suspend(std::coroutine_handle<> waiter) const {
                handle.promise().AddWaiter(waiter);
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{handle_};
    }

private:
    friend promise_type;
    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}

    void Release() noexcept {
        if (!handle_) {
            return;
        }
        if (handle_.done()) {
            handle_.destroy();
        } else {
            handle_.promise().Detach();
        }
        handle_ = {};
    }

    std::coroutine_handle<promise_type> handle_;
};

namespace detail {

template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

}  // namespace detail

}  // namespace aw
