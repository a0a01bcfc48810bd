#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

namespace aw {

// Tasks run by a fixed set of std::jthread workers in the order they are
// queued, for a producer that finds its work as it goes (the entries of a
// pack while it is decoded). The queue is bounded, so the producer waits
// when it is ahead. The first failure of a task stops the queue: the tasks
// not yet started are dropped, the running ones see their token stop, and
// the failure is rethrown to the producer. Nothing is thrown inside a
// worker.
class TaskQueue {
public:
    // A task gets a token that follows `cancel` and stops on a failure.
    using Task = std::function<void(const std::stop_token&)>;

    // Starts `workers` threads (at least 1); at most `max_waiting` tasks
    // (at least 1) wait for a worker. Throws std::system_error when a thread
    // cannot start.
    TaskQueue(std::int32_t workers, std::size_t max_waiting, const std::stop_token& cancel);
    // Stops the queue and waits for the running tasks; a failure that Wait
    // has not rethrown is dropped.
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Queues `task`, waiting while the queue is full. Throws the first
    // failure of a task so far, or OperationCancelledError once `cancel` has
    // stopped; the task is then not queued.
    void Add(Task task);
    // Waits until every queued task has run, then throws as Add does. The
    // queue takes more tasks afterwards unless one failed.
    void Wait();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace aw
