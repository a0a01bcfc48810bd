#pragma once

#include <memory>
#include <stop_token>

namespace aw {

// Ctrl+C for one console run: while the object lives, Ctrl+C (SIGINT on
// POSIX; the console's Ctrl+C and Ctrl+Break events on Windows) does not end
// the process but requests a stop of the run's source, so that the operation
// under way ends at its next cancellation point. One at a time per process.
class InterruptHandler {
public:
    // Throws IoError or std::system_error when the handler cannot be set up.
    explicit InterruptHandler(std::stop_source run);
    // Puts back what Ctrl+C did before.
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace aw
