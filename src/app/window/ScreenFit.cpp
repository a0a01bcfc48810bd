#include "app/window/ScreenFit.h"

#include <algorithm>

namespace aw::ScreenFit {

namespace {

// One direction of the window: where its client area starts, its length,
// and its least length.
struct Span {
    int Start;
    int Length;
    int Minimum;
    bool Overflows;
};

Span FitSpan(int area_start, int area_length, int frame_before, int frame_after, int preferred,
             int minimum, int content) {
    const int room = std::max(area_length - frame_before - frame_after, 0);
    // A content larger than the room overflows the window's edge rather
    // than push the frame off the screen.
    const int least = std::min(minimum, room);
    const int length = std::max(std::min(preferred, room), least);
    const int framed = frame_before + length + frame_after;
    const int start = area_start + std::max(area_length - framed, 0) / 2;
    return {start + frame_before, length, least, content > room};
}

}  // namespace

Fitted Fit(QRect available, QMargins frame, QSize preferred, QSize minimum, QSize content) {
    const Span across = FitSpan(available.x(), available.width(), frame.left(), frame.right(),
                                preferred.width(), minimum.width(), content.width());
    const Span down = FitSpan(available.y(), available.height(), frame.top(), frame.bottom(),
                              preferred.height(), minimum.height(), content.height());
    return {QRect(across.Start, down.Start, across.Length, down.Length),
            QSize(across.Minimum, down.Minimum), across.Overflows || down.Overflows};
}

}  // namespace aw::ScreenFit
