/*
 * Reads what an X screen shows and sends input to it over a raw xcb connection. The constructor
 * picks the screen, and its root window is where the window searches, the screenshot, the clicks
 * and the close message start from. A query sends its request and waits at once for the reply,
 * which Own wraps so that it is freed on leaving the scope. A missing reply turns into an empty
 * result, except in Grab, which throws. Requests without a reply stay in xcb's buffer until
 * something pushes them out, so Click ends with a round trip and RequestClose with a flush.
 */
#include "XDisplay.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace aw::test::window {

namespace {

// An xcb reply, freed with free() as xcb asks.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
Owned<Reply> Own(Reply* reply) {
    // A null reply is held as null and never passed to free, so callers can test the result like a
    // plain pointer.
    return Owned<Reply>(reply, &std::free);
}

}  // namespace

XDisplay::XDisplay(const std::string& name) {
    int screen_number = 0;
    connection_ = xcb_connect(name.c_str(), &screen_number);
    if (xcb_connection_has_error(connection_) != 0) {
        // xcb wants even a failed connection released, and the destructor does not run for a
        // constructor that throws.
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to the X display " + name);
    }
    // xcb_connect has set screen_number from the name: ":12.1" gives 1 and skips one screen, ":12"
    // gives 0 and skips none. The screen's data belongs to the connection, so it must not be used
    // after the disconnect.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int skipped = 0; skipped < screen_number; ++skipped) {
        xcb_screen_next(&screens);
    }
    screen_ = screens.data;
}

XDisplay::~XDisplay() {
    xcb_disconnect(connection_);
}

// Gives the children in the server's stacking order, bottom first. Viewable means that the window
// and its ancestors are mapped, so a child of a hidden parent is left out.
std::vector<std::uint32_t> XDisplay::ShownChildren(std::uint32_t parent) const {
    std::vector<std::uint32_t> shown;
    const auto tree =
        Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
    if (!tree) {
        return shown;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // A window can go away between the tree query and this one; its reply is then null and the
        // window is skipped.
        const auto attributes = Own(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            shown.push_back(children[i]);
        }
    }
    return shown;
}

// The position is relative to the window's parent, so it is a place on the screen for children of
// the root. A window that has gone gives an empty rectangle.
QRect XDisplay::Geometry(std::uint32_t window) const {
    const auto geometry =
        Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    return geometry ? QRect(geometry->x, geometry->y, geometry->width, geometry->height) : QRect();
}

// The 256 counts 32-bit units, so a title is cut after 1024 bytes. The value has no ending zero,
// hence the explicit length; a window without the property gives length 0 and an empty string.
std::string XDisplay::Title(std::uint32_t window) const {
    const auto name =
        Own(xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr));
    if (!name) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
}

std::vector<QRect> XDisplay::TopLevelWindows() const {
    std::vector<QRect> windows;
    for (const std::uint32_t window : ShownChildren(screen_->root)) {
        windows.push_back(Geometry(window));
    }
    return windows;
}

// Looks two levels deep, because a framing window manager moves a program's window into a frame of
// its own. Whether the title is on the top window or on one inside it, the top window's place is
// returned, which is in screen coordinates. Among equal titles the lowest in the stacking order
// wins.
QRect XDisplay::FramedWindow(const std::string& title) const {
    for (const std::uint32_t top : ShownChildren(screen_->root)) {
        if (Title(top) == title) {
            return Geometry(top);
        }
        for (const std::uint32_t inner : ShownChildren(top)) {
            if (Title(inner) == title) {
                return Geometry(top);
            }
        }
    }
    return {};
}

// Window managers that follow the EWMH standard set this property on the root. One item is asked
// for, as its presence is what counts.
bool XDisplay::HasWindowManager() const {
    const auto check = Own(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, screen_->root, Atom("_NET_SUPPORTING_WM_CHECK"),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    return check && xcb_get_property_value_length(check.get()) > 0;
}

// Takes `at` in the screen's own pixels. The pointer moves first, since the button events carry no
// place and happen wherever the pointer is.
void XDisplay::Click(QPoint at) const {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root,
                        static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()), 0);
    for (const std::uint8_t event : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
        xcb_test_fake_input(connection_, event, XCB_BUTTON_INDEX_1, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    }
    // A round trip: the server has taken the click when the reply comes.
    Own(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

QImage XDisplay::Grab() const {
    const int width = screen_->width_in_pixels;
    const int height = screen_->height_in_pixels;
    // The reply owns the pixels and the QImage built on them merely borrows them, so the copy()
    // must be made before `image` frees them on return.
    const auto image = Own(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    // Checks the layout that the conversion below relies on: a screen of 1280 by 800 must give
    // 1280 * 800 * 4 = 4096000 bytes, with no padding between rows.
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) != width * height * 4) {
        throw std::runtime_error("the X screen is not in 24-bit colour at 32 bits a pixel");
    }
    // Blue, green, red and a spare byte: Qt's RGB32 on a little-endian machine.
    return QImage(xcb_get_image_data(image.get()), width, height, width * 4, QImage::Format_RGB32)
        .copy();
}

std::uint32_t XDisplay::Atom(const char* name) const {
    const auto reply = Own(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

void XDisplay::RequestClose(std::uint32_t window) const {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("_NET_CLOSE_WINDOW");
    // No time stamp; source 2: a direct action of the player's, as from a
    // taskbar.
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2;
    // The message goes to the root with the masks a window manager listens on there; the window to
    // close is named inside the event.
    xcb_send_event(connection_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

}  // namespace aw::test::window
