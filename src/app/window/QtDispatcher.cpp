#include "app/window/QtDispatcher.h"

#include <QMetaObject>
#include <QTimer>

#include <utility>

#include "core/CountedThread.h"

namespace aw {

QtDispatcher::~QtDispatcher() {
    std::unique_lock lock(mutex_);
    background_ended_.wait(lock, [this] { return in_background_ == 0; });
}

void QtDispatcher::Post(std::function<void()> work) {
    const std::lock_guard lock(mutex_);
    ++queued_;
    // Posted under the lock: the destructor cannot end between the count
    // and the post, and Qt drops what is queued for an object that is gone.
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work)] {
            work();
            Ran();
        },
        Qt::QueuedConnection);
}

void QtDispatcher::PostAfter(std::chrono::nanoseconds delay, std::stop_token cancel,
                             std::function<void()> work) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(delay);
    // Timers belong to the UI thread, so the timer is made there.
    Post([this, wait, cancel = std::move(cancel), work = std::move(work)]() mutable {
        QTimer::singleShot(wait, Qt::PreciseTimer, this,
                           [cancel = std::move(cancel), work = std::move(work)] {
                               if (!cancel.stop_requested()) {
                                   work();
                               }
                           });
    });
}

void QtDispatcher::RunInBackground(std::function<void()> work) {
    RunCountedThread(mutex_, in_background_, std::move(work), [this] {
        QMetaObject::invokeMethod(this, &QtDispatcher::CheckIdle, Qt::QueuedConnection);
        background_ended_.notify_all();
    });
}

void QtDispatcher::WhenIdle(std::function<void()> idle) {
    idle_ = std::move(idle);
    CheckIdle();
}

bool QtDispatcher::IsIdle() const {
    const std::lock_guard lock(mutex_);
    return queued_ == 0 && in_background_ == 0;
}

void QtDispatcher::Ran() {
    {
        const std::lock_guard lock(mutex_);
        --queued_;
    }
    CheckIdle();
}

void QtDispatcher::CheckIdle() {
    if (idle_ && IsIdle()) {
        std::exchange(idle_, {})();
    }
}

}  // namespace aw
