#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where a window opens on a screen that may be smaller than the window would
// like: laptops at 125 to 200 % leave little room in device-independent
// pixels.
namespace aw::ScreenFit {

// A window's place on its screen: the geometry of its client area (without
// the frame), and the smallest size it may be given there.
struct Fitted {
    QRect Geometry;
    QSize Minimum;

    bool operator==(const Fitted&) const = default;
};

// A window that would like to be `preferred`, may be no smaller than
// `minimum`, and whose content needs `content` at the least, with `frame`
// around it (none where the platform reports none), opening in the
// `available` area of a screen (the screen without its task bars).
// Each direction on its own: the preferred length where it fits with the
// frame, otherwise the most that fits, but not below the minimum; the framed
// window centred in the area. Where even the minimum does not fit, the
// minimum gives way to the room there, down to what the content needs, so
// that the whole window, buttons included, stays on the screen; where the
// content cannot fit either, the frame starts at the area's top left, so
// that the title bar and the start of every line stay in reach.
Fitted Fit(QRect available, QMargins frame, QSize preferred, QSize minimum, QSize content);

}  // namespace aw::ScreenFit
