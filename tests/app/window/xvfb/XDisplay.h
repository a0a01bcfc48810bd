#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;
struct xcb_screen_t;

namespace aw::test::window {

// A connection of its own to an X display, to look at what other programs
// show there: their windows' places and the screen's pixels, in the screen's
// own pixels whatever scale the programs draw at; and to click there as a
// player does.
class XDisplay {
public:
    // Connects to the display named `name` (":12"). Throws
    // std::runtime_error when it cannot.
    explicit XDisplay(const std::string& name);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // The client areas of the windows shown right on the screen's root: the
    // programs' top-level windows, as no window manager runs here.
    std::vector<QRect> TopLevelWindows() const;

    // The whole screen as it shows now.
    QImage Grab() const;

    // Asks the window manager to close `window`, as its close button does:
    // it then sends the window's program the request to close.
    void RequestClose(std::uint32_t window) const;

    // Whether a window manager runs on the display.
    bool HasWindowManager() const;

    // The place of the shown window titled `title` with its window manager's
    // frame around it (the window itself where no manager frames it); empty
    // when no such window shows.
    QRect FramedWindow(const std::string& title) const;

    // Moves the pointer to `at` and clicks the left button there.
    void Click(QPoint at) const;

private:
    // The atom named `name`, made when the display has none yet.
    std::uint32_t Atom(const char* name) const;
    // The windows that are children of `parent` and shown.
    std::vector<std::uint32_t> ShownChildren(std::uint32_t parent) const;
    // The window's title (WM_NAME), empty when it has none.
    std::string Title(std::uint32_t window) const;
    QRect Geometry(std::uint32_t window) const;

    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
};

}  // namespace aw::test::window
