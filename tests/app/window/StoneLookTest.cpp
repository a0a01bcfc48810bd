// The Stone look, checked by the pixels of rendered controls: the status
// line's tones, the bevel button's edges in its states, a disabled button's
// dimmed text, the progress track's indicator, the question box's borders,
// the text box's frame and caret, and the font.
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "WindowFixture.h"
#include "app/window/CaretLineEdit.h"
#include "app/window/Controls.h"
#include "app/window/Stone.h"

namespace aw::test::window {
namespace {

QColor Named(QRgb color) {
    return QColor::fromRgba(color);
}

// A plain area in the window's background colour holding one control.
class Stage {
public:
    explicit Stage(QWidget* control) : control_(control) {
        stage_.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&stage_);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(control);
        stage_.resize(320, 120);
        stage_.show();
        stage_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&stage_));
        QApplication::processEvents();
    }

    // The control as drawn over the stage, with its opacity, kept under
    // `name`.
    QImage Shot(const std::string& name) {
        QApplication::processEvents();
        QImage image =
            stage_.grab(control_->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        Keep(image, name);
        return image;
    }

private:
    QWidget stage_;
    QWidget* control_;
};

// The colours of a bevel button's outer top edge and bottom edge, in the
// middle of the button.
std::pair<QColor, QColor> Edges(const QImage& button) {
    const int x = button.width() / 2;
    return {button.pixelColor(x, 0), button.pixelColor(x, button.height() - 1)};
}

TEST(StoneLookTest, TheStatusLineIsGoldAmberOrRed) {
    QLabel* status =
        Controls::Label(QStringLiteral("Checking for updates"), {QStringLiteral("status")});
    Stage stage(status);
    struct Row {
        QStringList Classes;
        QRgb Color;
        const char* Name;
    };
    const QRgb tones[] = {Stone::kGold, Stone::kWarn, Stone::kBad};
    for (const Row& row :
         {Row{{}, Stone::kGold, "status-normal"}, Row{{"warn"}, Stone::kWarn, "status-warn"},
          Row{{"bad"}, Stone::kBad, "status-bad"},
          Row{{"warn", "bad"}, Stone::kBad, "status-warn-and-bad"}}) {
        status->setProperty("class", QStringList{QStringLiteral("status")} + row.Classes);
        const QImage image = stage.Shot(row.Name);
        SCOPED_TRACE(row.Name);
        for (const QRgb tone : tones) {
            EXPECT_EQ(Contains(image, Named(tone)), tone == row.Color) << std::hex << tone;
        }
        EXPECT_EQ(status->font().pixelSize(), 12);
        EXPECT_TRUE(status->font().bold());
    }
}

TEST(StoneLookTest, TheWindowFontIsTheFirstOfItsListThatTheSystemHas) {
    QLabel* label = Controls::Label(QStringLiteral("Release notes"));
    Stage stage(label);
    EXPECT_EQ(label->font().families(), Stone::WinFont());
    EXPECT_EQ(label->font().pixelSize(), 11);
    // Neither Verdana nor Tahoma is installed here.
    EXPECT_EQ(QFontInfo(label->font()).family(), "DejaVu Sans");
}

TEST(StoneLookTest, ADisabledPlayButtonShowsDimTextAtReducedOpacity) {
    QPushButton* play = Controls::Button(QStringLiteral("Play"), {QStringLiteral("play")});
    Stage stage(play);
    const QImage enabled = stage.Shot("play-enabled");
    EXPECT_TRUE(Contains(enabled, Named(Stone::kGold)));
    EXPECT_EQ(play->cursor().shape(), Qt::PointingHandCursor);
    play->setEnabled(false);
    const QImage disabled = stage.Shot("play-disabled");
    EXPECT_FALSE(Contains(disabled, Named(Stone::kGold), {}, 40));
    // The dim text and the face, both at 0.6 over the window's background.
    EXPECT_TRUE(Contains(disabled, Blend(Named(Stone::kDim), Named(Stone::kBg), 0.6), {}, 4));
    EXPECT_EQ(disabled.pixelColor(disabled.width() / 2, 3),
              Blend(Named(Stone::kFace), Named(Stone::kBg), 0.6));
    EXPECT_EQ(play->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(play->sizeHint().width(), 92);
}

// Raised: light top, dark bottom; pressed: swapped; keyboard focus: a gold
// top edge, also while pressed; focus from a click shows no gold.
TEST(StoneLookTest, TheBevelButtonsEdges) {
    QPushButton* button = Controls::Button(QStringLiteral("Repair files"));
    Stage stage(button);
    const QColor hi = Named(Stone::kHi);
    const QColor lo = Named(Stone::kLo);
    const QColor gold = Named(Stone::kGold);
    EXPECT_EQ(Edges(stage.Shot("button-raised")), std::make_pair(hi, lo));
    button->setDown(true);
    EXPECT_EQ(Edges(stage.Shot("button-pressed")), std::make_pair(lo, hi));
    button->setDown(false);
    button->clearFocus();
    button->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Edges(stage.Shot("button-keyboard-focus")), std::make_pair(gold, lo));
    button->setDown(true);
    EXPECT_EQ(Edges(stage.Shot("button-pressed-keyboard-focus")), std::make_pair(gold, hi));
    button->setDown(false);
    button->clearFocus();
    button->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(Edges(stage.Shot("button-click-focus")), std::make_pair(hi, lo));
}

TEST(StoneLookTest, TheIndicatorGrowsFromTheLeftOfTheSunkenTrack) {
    auto* bar = new QProgressBar;
    bar->setFixedSize(202, 13);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setProperty("class", QStringList{QStringLiteral("stone")});
    Stage stage(bar);
    const QColor track = Named(Stone::kTrack);
    const QColor fill = Named(Stone::kFill);
    struct Row {
        int Value;
        QColor Left, Middle, Right;
    };
    // The inner track runs from x 1 to 200.
    for (const Row& row :
         {Row{0, track, track, track}, Row{50, fill, track, track}, Row{100, fill, fill, fill}}) {
        bar->setValue(row.Value);
        const QImage image = stage.Shot("progress-" + std::to_string(row.Value));
        SCOPED_TRACE(row.Value);
        EXPECT_EQ(image.pixelColor(2, 6), row.Left);
        EXPECT_EQ(image.pixelColor(120, 6), row.Middle);
        EXPECT_EQ(image.pixelColor(199, 6), row.Right);
        // Sunken: the dark edge on top, the light one at the bottom.
        EXPECT_EQ(image.pixelColor(100, 0), Named(Stone::kLo));
        EXPECT_EQ(image.pixelColor(100, 12), Named(Stone::kHi));
    }
    bar->setProperty("class", QStringList{QStringLiteral("stone"), QStringLiteral("thin")});
    EXPECT_EQ(stage.Shot("progress-thin-100").pixelColor(100, 6), Named(Stone::kDim));
}

TEST(StoneLookTest, TheQuestionBoxBorderIsAmberOrRed) {
    auto* box = new QFrame;
    box->setFixedSize(200, 40);
    Stage stage(box);
    struct Row {
        QStringList Classes;
        QRgb Border, Soft;
        const char* Name;
    };
    for (const Row& row : {Row{{"alert"}, Stone::kWarn, Stone::kWarnSoft, "question-warn"},
                           Row{{"alert", "bad"}, Stone::kBad, Stone::kBadSoft, "question-bad"}}) {
        box->setProperty("class", row.Classes);
        const QImage image = stage.Shot(row.Name);
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(image.pixelColor(0, 0), Named(row.Border));
        EXPECT_EQ(image.pixelColor(199, 39), Named(row.Border));
        const QColor soft = Named(row.Soft);
        EXPECT_TRUE(
            Near(image.pixelColor(100, 20), Blend(soft, Named(Stone::kBg), soft.alphaF()), 1));
    }
}

TEST(StoneLookTest, TheTextBoxFrameAndCaretTurnGoldWithFocus) {
    auto* box = new CaretLineEdit(Named(Stone::kGold));
    box->setFixedWidth(200);
    box->setText(QStringLiteral("/games"));
    Stage stage(box);
    box->clearFocus();
    const QImage unfocused = stage.Shot("textbox");
    EXPECT_EQ(unfocused.pixelColor(100, 0), Named(Stone::kLo));
    EXPECT_FALSE(Contains(unfocused, Named(Stone::kGold)));
    box->setFocus(Qt::MouseFocusReason);
    box->end(false);
    ASSERT_TRUE(WaitFor([&] { return box->hasFocus() && box->CaretShown(); }));
    const QImage focused = stage.Shot("textbox-focused");
    EXPECT_EQ(focused.pixelColor(100, 0), Named(Stone::kGold));
    // The caret: one gold column inside the frame, at the middle of the
    // caret's place, and no caret of Qt's beside it.
    const QRect caret = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    std::vector<QColor> marks;
    for (int x = caret.center().x(); x <= caret.right(); ++x) {
        const QColor seen = focused.pixelColor(x, caret.center().y());
        if (!Near(seen, Named(Stone::kTrack))) {
            marks.push_back(seen);
        }
    }
    EXPECT_EQ(marks, std::vector<QColor>{Named(Stone::kGold)});
    // Selected text keeps the text's colour over the selection's.
    box->selectAll();
    const QImage selected = stage.Shot("textbox-selected");
    EXPECT_TRUE(
        Contains(selected, Named(Stone::kInk), QRect(2, 2, caret.left(), selected.height() - 4)));
}

}  // namespace
}  // namespace aw::test::window
