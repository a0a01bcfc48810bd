#include "core/IDispatcher.h"

#include <thread>

#include "updates/base/Cancellation.h"

namespace aw {

void IDispatcher::PostAfter(std::chrono::nanoseconds delay, std::stop_token cancel,
                            std::function<void()> work) {
    // A stopped wait never touches the dispatcher again, so a window that
    // closes while a delay runs may go away before the thread ends.
    std::thread([this, delay, cancel = std::move(cancel), work = std::move(work)]() mutable {
        if (SleepFor(delay, cancel)) {
            Post(std::move(work));
        }
    }).detach();
}

void IDispatcher::RunInBackground(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

}  // namespace aw
