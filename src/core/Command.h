#pragma once

#include <functional>
#include <utility>

namespace aw {

// The action behind a button. It can always execute: the window enables its
// buttons through the view model's CanPlay, CanRepair and CanOpenSettings.
// Copies share nothing but the action.
class Command {
public:
    explicit Command(std::function<void()> action) : action_(std::move(action)) {}

    // Runs the action on the UI thread. The action may destroy this command
    // (a question's button closes the question): it runs from a copy.
    void Execute() const {
        const std::function<void()> action = action_;
        action();
    }
    // Always true.
    bool CanExecute() const noexcept { return true; }

private:
    std::function<void()> action_;
};

}  // namespace aw
