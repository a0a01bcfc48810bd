#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace aw {

// A list of handlers called in the order they subscribed. Raised, subscribed
// to and unsubscribed from on one thread (the UI thread).
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Adds `handler`; returns the id that Unsubscribe takes.
    std::size_t Subscribe(Handler handler) {
        handlers_.emplace_back(++last_id_, std::move(handler));
        return last_id_;
    }

    void Unsubscribe(std::size_t id) {
        std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
    }

    bool HasSubscribers() const noexcept { return !handlers_.empty(); }

    // Calls every handler that was subscribed when the call began.
    void Raise(Args... args) const {
        const auto handlers = handlers_;
        for (const auto& [id, handler] : handlers) {
            handler(args...);
        }
    }

private:
    std::vector<std::pair<std::size_t, Handler>> handlers_;
    std::size_t last_id_ = 0;
};

}  // namespace aw
