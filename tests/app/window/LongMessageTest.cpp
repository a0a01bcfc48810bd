// A long message on a small screen at a large scale: the card scrolls, so
// that every line of it and its answers stay in reach, and it can be copied
// whole.
#include <QClipboard>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <string>

#include "WindowFixture.h"
#include "app/window/WrappedText.h"
#include "updates/base/Errors.h"

namespace aw::test::window {
namespace {

// The room a window has on 1366x768 at 200 % (683 by 384), less a task bar
// and a Windows frame with its title bar.
constexpr QSize kSmallRoom(667, 321);

// Whether `control` lies wholly inside what `scroll` shows now.
bool InSight(const QScrollArea& scroll, const QWidget& control) {
    const QRect area(control.mapTo(scroll.viewport(), QPoint(0, 0)), control.size());
    return scroll.viewport()->rect().contains(area);
}

// The refusal of a folder with a long path: its status, its detail, and a
// question that names the path and gives the advice after it. On the small
// screen the card scrolls down to the question's last line and its answer;
// scrolled back up, the status shows again.
TEST_F(WindowTest, ALongRefusalScrollsWholeIntoSightOnASmallScreen) {
    std::string folder = temp_ / "Spiele";
    for (const char* part :
         {"Ashfen Warden", "Fenland Library Reading Room", "Computers for Visitors",
          "Station 0123456789", "Players", "Saved Games and Downloads", "client"}) {
        folder += "/" + std::string(part);
    }
    backend_.OpenError = std::make_exception_ptr(
        UpdateRefusedException(folder + " is a git checkout, which the installer never changes"));
    Open();
    window_.setMinimumSize(0, 0);
    window_.resize(kSmallRoom);
    Settle();
    ASSERT_EQ(model_.Status(), "Update refused");
    ASSERT_TRUE(model_.Prompt());
    const std::string& message = model_.Prompt()->Text;
    ASSERT_TRUE(message.ends_with("Play starts 2025.6.1.1.")) << message;

    auto& scroll = Get<QScrollArea>("mainScroll");
    QScrollBar& bar = *scroll.verticalScrollBar();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_GT(bar.maximum(), 0);
    EXPECT_TRUE(InSight(scroll, Get<QWidget>("status")));
    const auto& question = Get<WrappedText>("questionText");
    EXPECT_GE(question.height(), question.heightForWidth(question.width()));
    EXPECT_EQ(question.text().toStdString(), message);
    Shot(window_, "window-long-refusal-top");

    bar.setValue(bar.maximum());
    Settle();
    EXPECT_TRUE(InSight(scroll, Get<QPushButton>("answer-retry")));
    const QPoint question_end = question.mapTo(scroll.viewport(), QPoint(0, question.height()));
    EXPECT_LE(question_end.y(), scroll.viewport()->height());
    Shot(window_, "window-long-refusal-bottom");

    // The first Tab goes to the answer and brings it into sight from the top.
    bar.setValue(0);
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    QTest::keyClick(&window_, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &Get<QWidget>("answer-retry"));
    Settle();
    EXPECT_TRUE(InSight(scroll, Get<QPushButton>("answer-retry")));

    QApplication::clipboard()->clear();
    auto& text = Get<WrappedText>("questionText");
    text.SelectAll();
    text.Copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), message);
}

}  // namespace
}  // namespace aw::test::window
