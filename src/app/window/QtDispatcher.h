#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>

#include "core/IDispatcher.h"

namespace aw {

// The window's dispatcher: posted work runs on the thread that owns this
// object (the Qt main thread) through its event loop, delays are Qt timers,
// and background work runs on threads of its own that it counts. The window
// closes its view model and then keeps the event loop running until nothing
// is queued and no background work runs (WhenIdle): only then may the view
// model and its backend go.
class QtDispatcher final : public QObject, public IDispatcher {
    Q_OBJECT

public:
    QtDispatcher() = default;
    // Waits for the background work to end; work still queued is dropped.
    ~QtDispatcher() override;
    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

    void Post(std::function<void()> work) override;
    // A single-shot Qt timer on the UI thread; `work` is dropped when
    // `cancel` has stopped by the time it fires.
    void PostAfter(std::chrono::nanoseconds delay, std::stop_token cancel,
                   std::function<void()> work) override;
    void RunInBackground(std::function<void()> work) override;

    // Calls `idle` on the UI thread, once, as soon as no posted work is
    // queued and no background work runs (also right away).
    void WhenIdle(std::function<void()> idle);

    // Whether no posted work is queued and no background work runs.
    bool IsIdle() const;

private:
    void Ran();
    void CheckIdle();

    mutable std::mutex mutex_;
    std::condition_variable background_ended_;
    std::size_t queued_ = 0;
    std::size_t in_background_ = 0;
    std::function<void()> idle_;
};

}  // namespace aw
