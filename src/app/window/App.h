#pragma once

#include <QApplication>

#include <cstddef>
#include <memory>
#include <string>

#include "app/window/MainWindow.h"
#include "app/window/QtDispatcher.h"
#include "core/LauncherViewModel.h"

namespace aw {

// Makes the Qt application of the window mode with no command-line arguments
// of the launcher's (Qt sees none of its options). Qt picks its platform
// plugin for the running system; its own messages of warning level and above
// go to standard error, the rest nowhere; the look is the Stone one over
// Fusion in a dark palette. Call once, on the main thread.
std::unique_ptr<QApplication> BuildApp();

// The application object of the window mode: the main window over a view
// model, and the end of the run. Closing the window closes the view model;
// the run then ends once its flows have ended (the dispatcher is idle), so
// that nothing still running uses the view model or its backend after Run.
// When the view model asks to end (a new launcher has started instead), the
// window is closed through the dispatcher and the run ends with 0.
class App {
public:
    // `model` and `dispatcher` must outlive the App; the QApplication must
    // exist.
    App(LauncherViewModel& model, QtDispatcher& dispatcher);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    MainWindow& Window() noexcept { return window_; }

    // Shows the window and runs Qt's event loop until the window has closed
    // and the flows have ended. Returns 0. Throws InvalidOperationError when
    // the system refuses to create the window (Qt says why on standard
    // error); nothing has started then.
    int Run();

    // Closes every window of the application, as their close buttons do.
    // Posted through the dispatcher, so callable from any thread.
    void Shutdown();

private:
    LauncherViewModel& model_;
    QtDispatcher& dispatcher_;
    MainWindow window_;
    std::size_t exit_subscription_;
};

// Tells the player, in a message box, that the window cannot start and why.
// Returns when the box has been closed (also by Shutdown).
void ShowStartError(const std::string& reason);

}  // namespace aw
