#include "app/InterruptHandler.h"

#include <poll.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "updates/base/Errors.h"
#include "updates/platform/WakeEvent.h"

namespace aw {

namespace {

// A signal handler may only do what is async-signal-safe: it wakes a thread
// of ours, which requests the stop. The event outlives every handler (it is
// never destroyed), so a signal that arrives while one ends finds it intact.
WakeEvent& Interrupts() {
    static WakeEvent* const event = new WakeEvent();
    return *event;
}

std::atomic<WakeEvent*> signalled{nullptr};

void OnInterrupt(int) {
    const int saved = errno;
    if (WakeEvent* event = signalled.load()) {
        event->Signal();
    }
    errno = saved;
}

}  // namespace

struct InterruptHandler::State {
    std::stop_source run;
    std::atomic<bool> closing{false};
    struct sigaction previous {};
    std::jthread watcher;
};

InterruptHandler::InterruptHandler(std::stop_source run) : state_(std::make_unique<State>()) {
    state_->run = std::move(run);
    WakeEvent& event = Interrupts();
    event.Clear();
    signalled.store(&event);
    state_->watcher = std::jthread([state = state_.get(), &event] {
        pollfd wait{event.Fd(), POLLIN, 0};
        for (;;) {
            if (::poll(&wait, 1, -1) < 0) {
                continue;  // EINTR: the signal itself may interrupt the wait
            }
            event.Clear();
            if (state->closing.load()) {
                return;
            }
            state->run.request_stop();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, &state_->previous) != 0) {
        const int error = errno;
        state_->closing.store(true);
        event.Signal();
        ThrowErrno(error, "sigaction(SIGINT)");
    }
}

InterruptHandler::~InterruptHandler() {
    ::sigaction(SIGINT, &state_->previous, nullptr);
    state_->closing.store(true);
    Interrupts().Signal();
    state_->watcher.join();
}

}  // namespace aw
