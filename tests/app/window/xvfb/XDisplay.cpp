#include "XDisplay.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace aw::test::window {

namespace {

// An xcb reply, freed with free() as xcb asks.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
Owned<Reply> Own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

}  // namespace

XDisplay::XDisplay(const std::string& name) {
    int screen_number = 0;
    connection_ = xcb_connect(name.c_str(), &screen_number);
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to the X display " + name);
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int skipped = 0; skipped < screen_number; ++skipped) {
        xcb_screen_next(&screens);
    }
    screen_ = screens.data;
}

XDisplay::~XDisplay() {
    xcb_disconnect(connection_);
}

std::vector<QRect> XDisplay::TopLevelWindows() const {
    std::vector<QRect> windows;
    const auto tree =
        Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr));
    if (!tree) {
        return windows;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto attributes = Own(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        const auto geometry = Own(xcb_get_geometry_reply(
            connection_, xcb_get_geometry(connection_, children[i]), nullptr));
        if (geometry) {
            windows.emplace_back(geometry->x, geometry->y, geometry->width, geometry->height);
        }
    }
    return windows;
}

QImage XDisplay::Grab() const {
    const int width = screen_->width_in_pixels;
    const int height = screen_->height_in_pixels;
    const auto image = Own(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
        nullptr));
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

bool XDisplay::WindowManagerRuns() const {
    const auto reply = Own(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, screen_->root, Atom("_NET_SUPPORTING_WM_CHECK"),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    return reply && xcb_get_property_value_length(reply.get()) > 0;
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
    xcb_send_event(connection_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

}  // namespace aw::test::window
