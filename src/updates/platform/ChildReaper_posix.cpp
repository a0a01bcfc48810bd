#include "updates/platform/ChildReaper.h"

#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "updates/platform/UniqueFd.h"
#include "updates/platform/WakeEvent.h"

namespace aw::ChildReaper {

namespace {

// True when the child behind `pidfd` has been reaped now, or can never be
// (it is no child of ours any more); false while it runs.
bool Reaped(int pidfd) noexcept {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) == 0) {
            return info.si_pid != 0;
        }
        if (errno != EINTR) {
            return true;
        }
    }
}

class Reaper {
public:
    static Reaper& Instance() {
        static Reaper instance;
        return instance;
    }

    void Add(UniqueFd pidfd) {
        {
            std::lock_guard lock(mutex_);
            handed_over_.push_back(std::move(pidfd));
        }
        wake_.Signal();
    }

private:
    Reaper() : thread_([this](const std::stop_token& stop) { Run(stop); }) {}

    void Run(const std::stop_token& stop) {
        std::stop_callback wake_on_stop(stop, [this] { wake_.Signal(); });
        std::vector<UniqueFd> children;
        while (!stop.stop_requested()) {
            {
                std::lock_guard lock(mutex_);
                for (UniqueFd& child : handed_over_) {
                    children.push_back(std::move(child));
                }
                handed_over_.clear();
            }
            std::erase_if(children, [](const UniqueFd& child) { return Reaped(child.Get()); });
            std::vector<pollfd> watched{{wake_.Fd(), POLLIN, 0}};
            for (const UniqueFd& child : children) {
                watched.push_back({child.Get(), POLLIN, 0});
            }
            // An error here (EINTR, or no memory for the poll) only means
            // another round: every child is checked again before the next one.
            ::poll(watched.data(), watched.size(), -1);
            wake_.Clear();
        }
    }

    std::mutex mutex_;
    std::vector<UniqueFd> handed_over_;
    WakeEvent wake_;
    // Last, so that it stops and joins before the members it uses go.
    std::jthread thread_;
};

}  // namespace

void Adopt(int pidfd) noexcept {
    UniqueFd child(pidfd);
    if (Reaped(child.Get())) {
        return;
    }
    try {
        Reaper::Instance().Add(std::move(child));
    } catch (...) {
        // Nothing left to wait with: the child stays a zombie until this
        // process ends, which is less harm than ending it here.
    }
}

}  // namespace aw::ChildReaper
