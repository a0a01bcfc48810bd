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
};

Span FitSpan(int area_start, int area_length, int frame_before, int frame_after, int preferred,
             int minimum, int content) {
    const int room = area_length - frame_before - frame_after;
    const int least = room >= minimum ? minimum : std::min(minimum, std::max(content, room));
    const int length = std::max(std::min(preferred, room), least);
    const int framed = frame_before + length + frame_after;
    const int start = framed <= area_length ? area_start + (area_length - framed) / 2 : area_start;
    return {start + frame_before, length, least};
}

}  // namespace

Fitted Fit(QRect available, QMargins frame, QSize preferred, QSize minimum, QSize content) {
    const Span across = FitSpan(available.x(), available.width(), frame.left(), frame.right(),
                                preferred.width(), minimum.width(), content.width());
    const Span down = FitSpan(available.y(), available.height(), frame.top(), frame.bottom(),
                              preferred.height(), minimum.height(), content.height());
    return {QRect(across.Start, down.Start, across.Length, down.Length),
            QSize(across.Minimum, down.Minimum)};
}

}  // namespace aw::ScreenFit
