#include "XDisplay.h"

#include <xcb/xcb.h>

#include <cstdlib>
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

}  // namespace aw::test::window
