#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where a window opens on a screen that may be smaller than the window would
// like: laptops at 125 to 200 % leave little room in device-independent
// pixels.
namespace aw::ScreenFit {

// A window's place on its screen: the geometry of its client area (without
// the frame), the smallest size it may be given there, and whether it opens
// maximised (its geometry then is where it goes when the player restores it).
struct Fitted {
    QRect Geometry;
    QSize Minimum;
    bool Maximised = false;

    bool operator==(const Fitted&) const = default;
};

// A window that would like to be `preferred`, may be no smaller than
// `minimum`, and whose content needs `content` at the least, with `frame`
// around it (none where the platform reports none), opening in the
// `available` area of a screen (the screen without its task bars).
// Each direction on its own: the preferred length where it fits with the
// frame, otherwise the most that fits, but not below the minimum; the framed
// window centred in the area. Where even the minimum does not fit, the
// minimum gives way to the room there, so that the whole window, frame and
// buttons included, stays on the screen. Where the content needs more than
// the room, the window opens maximised: the system then keeps the frame,
// its title bar and its close button on the screen, and the content runs
// past the window's edge rather than push them off it.
Fitted Fit(QRect available, QMargins frame, QSize preferred, QSize minimum, QSize content);

}  // namespace aw::ScreenFit
