// The window from the keyboard: Tab goes through the controls in the order
// they show on the screen and every stop shows that it has the focus;
// Escape cancels the settings as their Cancel button does.
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/window/Stone.h"

namespace aw::test::window {
namespace {

class KeyboardTest : public WindowTest {
protected:
    // Shows the window and makes it the active one, which keys reach.
    void OpenActive() {
        Open();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // The names of the controls that Tab reaches, one press at a time, from
    // a window where no control has the focus, as when it opens, until the
    // first of them comes round again.
    std::vector<std::string> TabStops() {
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        std::vector<std::string> stops;
        for (std::size_t press = 0; press < 20; ++press) {
            QWidget* from = QApplication::focusWidget();
            QTest::keyClick(from != nullptr ? from : &window_, Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            const std::string name = focused != nullptr ? focused->objectName().toStdString() : "";
            if (!stops.empty() && name == stops.front()) {
                break;
            }
            stops.push_back(name);
            if (focused != nullptr) {
                ExpectShowsFocus(*focused);
            }
        }
        return stops;
    }

    // A control that has the keyboard's focus draws a gold top edge: the
    // bevel buttons and the scroll areas from the keyboard, the text box
    // whenever it is focused.
    static void ExpectShowsFocus(QWidget& control) {
        Settle();
        const QImage drawn = control.grab().toImage();
        EXPECT_TRUE(Near(drawn.pixelColor(drawn.width() / 2, 0), QColor::fromRgba(Stone::kGold)))
            << control.objectName().toStdString() << " shows no focus";
    }

    std::string LongNotes() {
        std::string notes = "## The warden\n";
        for (int line = 1; line <= 30; ++line) {
            notes += "- The reeds of fen " + std::to_string(line) + " grow taller\n";
        }
        return notes;
    }
};

// Tab reaches the answers of a question first, as they show above the
// bottom bar, then a scroll area where there is something to scroll in it,
// then the bottom bar; a scroll area with nothing to scroll is no stop. With
// the settings open, the bottom bar's buttons are off and Tab stays in the
// settings.
TEST_F(KeyboardTest, TabFollowsTheScreensOrderAndEveryStopShowsItsFocus) {
    struct Row {
        std::string Case;
        std::function<void()> Arrange;
        std::vector<std::string> Stops;
    };
    std::optional<Task<std::string>> answer;
    for (const Row& row : std::initializer_list<Row>{
             {"nothing to scroll", [] {}, {"Repair", "Settings", "Play"}},
             {"a question",
              [&] {
                  answer = model_.Ask(Tone::Bad, "Ashfen Warden closed unexpectedly.",
                                      {{"rollback", "Roll back", true}, {"retry", "Start again"}});
              },
              {"answer-rollback", "answer-retry", "Repair", "Settings", "Play"}},
             {"long notes",
              [&] {
                  backend_.Notes = LongNotes();
                  ChannelFile channel;
                  channel.Version = kV2;
                  model_.Observe(model_.LoadNotesAsync(kV2, false, channel));
                  dispatcher_.RunUntilIdle();
              },
              {"notesScroll", "Repair", "Settings", "Play"}},
             {"the settings",
              [&] { QTest::mouseClick(&Get<QPushButton>("Settings"), Qt::LeftButton); },
              {"folder", "Browse", "Save", "Cancel"}},
         }) {
        SCOPED_TRACE(row.Case);
        OpenActive();
        row.Arrange();
        Settle();
        EXPECT_EQ(TabStops(), row.Stops);
        // Backtab goes the other way round.
        Get<QWidget>(row.Stops.front().c_str()).setFocus(Qt::TabFocusReason);
        Settle();
        std::string shot = "keyboard-" + row.Case;
        std::ranges::replace(shot, ' ', '-');
        Shot(window_, shot);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), row.Stops.back());
        model_.Choose("dismissed");
        QTest::keyClick(&window_, Qt::Key_Escape);
    }
}

// Escape closes the settings as Cancel does, wherever the focus is in them:
// the folder typed is not taken. Without the settings it does nothing.
TEST_F(KeyboardTest, EscapeCancelsTheSettings) {
    OpenActive();
    for (const char* focused : {"folder", "Browse", "Save", "Cancel"}) {
        SCOPED_TRACE(focused);
        QTest::mouseClick(&Get<QPushButton>("Settings"), Qt::LeftButton);
        ASSERT_TRUE(model_.ShowSettings());
        QLineEdit& box = Get<QLineEdit>("folder");
        box.setFocus();
        box.end(false);
        QTest::keyClicks(&box, "/elsewhere");
        Get<QWidget>(focused).setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(model_.ShowSettings());
        EXPECT_TRUE(Get<QWidget>("mainPanel").isVisible());
        EXPECT_EQ(backend_.Root(), root_);
    }
    const std::size_t lines = log_.size();
    QTest::keyClick(&window_, Qt::Key_Escape);
    dispatcher_.RunUntilIdle();
    EXPECT_FALSE(model_.ShowSettings());
    EXPECT_EQ(log_.size(), lines);
}

}  // namespace
}  // namespace aw::test::window
