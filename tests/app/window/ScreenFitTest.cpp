// Where the window opens on screens of every size: its own size where that
// fits, otherwise the most that fits, centred, frame included; the minimum
// gives way to a screen smaller than it; where not even the content fits,
// the window opens maximised, and its frame stays on the screen.
#include <gtest/gtest.h>

#include <string>

#include "app/window/ScreenFit.h"

namespace aw {
namespace {

constexpr QSize kPreferred(880, 500);
constexpr QSize kMinimum(720, 440);
constexpr QSize kContent(450, 200);
// A frame as Windows draws one: a title bar and thin edges.
constexpr QMargins kFrame(8, 31, 8, 8);

TEST(ScreenFitTest, OpensAsLargeAsFitsWhollyOnItsScreen) {
    struct Row {
        std::string Case;
        QRect Available;
        QMargins Frame;
        QRect Geometry;
        QSize Minimum;
        bool Maximised = false;
    };
    for (const Row& row : {
             Row{"a large screen", {0, 0, 1920, 1040}, kFrame, {520, 281, 880, 500}, kMinimum},
             Row{"1280x800 at 150 %, no frame known",
                 {0, 0, 853, 533},
                 {},
                 {0, 16, 853, 500},
                 kMinimum},
             Row{"1280x800 at 150 % with a task bar and a frame",
                 {0, 0, 853, 501},
                 kFrame,
                 {8, 31, 837, 462},
                 kMinimum},
             Row{"a screen left of the main one, its task bar on the left",
                 {-1318, 0, 1318, 768},
                 {},
                 {-1099, 134, 880, 500},
                 kMinimum},
             Row{"an odd pixel left over", {0, 0, 1001, 601}, {}, {60, 50, 880, 500}, kMinimum},
             Row{"1280x800 at 200 %: the minimum gives way",
                 {0, 0, 640, 380},
                 kFrame,
                 {8, 31, 624, 341},
                 {624, 341}},
             Row{"1280x720 at 200 % under a window manager",
                 {0, 0, 640, 360},
                 {2, 11, 2, 4},
                 {2, 11, 636, 345},
                 {636, 345}},
             Row{"narrower than the content: maximised, the frame on the screen",
                 {0, 0, 400, 300},
                 kFrame,
                 {8, 31, 384, 261},
                 {384, 261},
                 true},
             Row{"lower than the content: maximised",
                 {0, 0, 1280, 190},
                 kFrame,
                 {200, 31, 880, 151},
                 {720, 151},
                 true},
         }) {
        SCOPED_TRACE(row.Case);
        const ScreenFit::Fitted fitted =
            ScreenFit::Fit(row.Available, row.Frame, kPreferred, kMinimum, kContent);
        EXPECT_EQ(fitted.Geometry, row.Geometry);
        EXPECT_EQ(fitted.Minimum, row.Minimum);
        EXPECT_EQ(fitted.Maximised, row.Maximised);
        const QRect framed = fitted.Geometry.marginsAdded(row.Frame);
        EXPECT_TRUE(row.Available.contains(framed));
    }
}

}  // namespace
}  // namespace aw
