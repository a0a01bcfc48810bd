// The window's control tree and its geometry.
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/window/BackgroundPicture.h"

namespace aw::test::window {
namespace {

// The names of the widgets shown as windows of their own while it lives.
class ShownWindows : public QObject {
public:
    ShownWindows() { QCoreApplication::instance()->installEventFilter(this); }
    ~ShownWindows() override { QCoreApplication::instance()->removeEventFilter(this); }
    ShownWindows(const ShownWindows&) = delete;
    ShownWindows& operator=(const ShownWindows&) = delete;

    std::vector<std::string> Names;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Show && widget && widget->isWindow()) {
            Names.push_back(widget->objectName().toStdString());
        }
        return false;
    }
};

// A part of the window that its binding shows before it has joined the window
// would open as an empty window of its own, for a moment, before the
// launcher's.
TEST_F(WindowTest, BuildingTheWindowOpensNoWindow) {
    const ShownWindows shown;
    const MainWindow another(model_);
    EXPECT_EQ(shown.Names, std::vector<std::string>());
}

TEST_F(WindowTest, OpensWithItsTitleIconAndSizes) {
    Open();
    EXPECT_EQ(window_.windowTitle(), "Ashfen Warden");
    EXPECT_FALSE(window_.windowIcon().isNull());
    EXPECT_EQ(window_.size(), QSize(880, 500));
    const QPoint centre = window_.screen()->availableGeometry().center();
    // Centred on the screen, give or take the offscreen platform's window
    // frame of 2 pixels, which it keeps on a screen narrower than the window.
    const QPoint off = window_.geometry().center() - centre;
    EXPECT_LE(std::abs(off.x()), 2);
    EXPECT_LE(std::abs(off.y()), 2);
    EXPECT_EQ(window_.minimumSize(), QSize(720, 440));
    EXPECT_EQ(window_.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window_.resize(500, 300);
    EXPECT_EQ(window_.size(), QSize(720, 440));
    Shot(window_, "window-ready");
}

// The card is 420 wide, 14 from the body's left, top and the bar, whatever
// the window's size; the bar spans the body's bottom; the picture the body.
TEST_F(WindowTest, TheCardKeepsItsWidthAndPlace) {
    Open();
    const QWidget& body = Get<QWidget>("body");
    const QWidget& card = Get<QWidget>("card");
    const QWidget& bar = Get<QWidget>("bar");
    for (const QSize size : {QSize(720, 440), QSize(880, 500), QSize(1600, 1000)}) {
        window_.resize(size);
        Settle();
        SCOPED_TRACE(size.width());
        EXPECT_EQ(body.width(), size.width() - 2);
        EXPECT_EQ(card.width(), 420);
        EXPECT_EQ(card.mapTo(&body, QPoint(0, 0)), QPoint(14, 14));
        EXPECT_EQ(bar.mapTo(&body, QPoint(0, 0)).y(), 14 + card.height() + 14);
        EXPECT_EQ(bar.width(), body.width());
        EXPECT_EQ(bar.mapTo(&body, QPoint(0, 0)).y() + bar.height(), body.height());
    }
    Shot(window_, "window-large");
}

TEST_F(WindowTest, TheHeaderAndTheBottomBar) {
    Open();
    EXPECT_EQ(Get<QLabel>("title").text(), "Ashfen Warden");
    EXPECT_EQ(Get<QLabel>("versionText").text(), kV1);
    const QPushButton& repair = Get<QPushButton>("Repair");
    const QPushButton& settings = Get<QPushButton>("Settings");
    const QPushButton& play = Get<QPushButton>("Play");
    EXPECT_EQ(&play, &window_.PlayButton());
    EXPECT_EQ(repair.text(), "Repair files");
    EXPECT_EQ(repair.toolTip(), "Check every file and fetch what is missing or changed");
    EXPECT_EQ(settings.text(), "Settings");
    EXPECT_EQ(settings.toolTip(), "Install folder");
    EXPECT_EQ(play.text(), "Play");
    // At least 92 wide in all, which a short text leaves as it is.
    EXPECT_EQ(play.width(), 92);
    // Repair, 6 pixels, Settings; Play at the far right, 12 from the edge.
    EXPECT_EQ(settings.x() - (repair.x() + repair.width()), 6);
    EXPECT_EQ(play.x() + play.width(), play.parentWidget()->width() - 12);
    EXPECT_EQ(repair.geometry().center().y(), play.geometry().center().y());
}

TEST_F(WindowTest, TheDetailLineKeepsItsPlaceWhenEmpty) {
    Open();
    model_.Show(Phase::Ready, Tone::Normal, "Up to date", "");
    Settle();
    const QLabel& detail = Get<QLabel>("detail");
    EXPECT_GE(detail.height(), 15);
    const int notes_at = Get<QWidget>("notes").mapTo(&window_, QPoint(0, 0)).y();
    model_.Show(Phase::Ready, Tone::Normal, "Up to date", "Release 1");
    Settle();
    EXPECT_EQ(Get<QWidget>("notes").mapTo(&window_, QPoint(0, 0)).y(), notes_at);
}

// At the smallest size, a failure's longest detail and a long question with
// three answers keep all their lines and buttons: the notes give way.
TEST_F(WindowTest, AtTheSmallestSizeTheNotesGiveWayToTheQuestion) {
    Open();
    window_.resize(720, 440);
    std::string words;
    while (words.size() < 232) {
        words += "fenland ";
    }
    model_.Show(Phase::Failed, Tone::Bad, "Update failed", words + "\xE2\x80\xA6");
    Task<std::string> answer =
        model_.Ask(Tone::Bad, "The update could not be finished. " + words,
                   {{"retry", "Try again", true}, {"play", "Play anyway"}, {"stop", "Do nothing"}});
    Settle();
    const QWidget& card = Get<QWidget>("card");
    const QWidget& box = Get<QWidget>("question");
    const QRect box_area(box.mapTo(&card, QPoint(0, 0)), box.size());
    EXPECT_TRUE(card.rect().contains(box_area));
    const QLabel& text = Get<QLabel>("questionText");
    EXPECT_GE(text.height(), text.heightForWidth(text.width()));
    for (const QPushButton* button : box.findChildren<QPushButton*>()) {
        EXPECT_TRUE(box.rect().contains(QRect(button->mapTo(&box, QPoint(0, 0)), button->size())))
            << button->text().toStdString();
    }
    EXPECT_GE(Get<QWidget>("notes").mapTo(&card, QPoint(0, 0)).y(), box_area.bottom());
    Shot(window_, "window-smallest-failed");
}

// While files are checked, the progress and the question to stop show
// together, the bars at their heights, at the smallest size too.
TEST_F(WindowTest, RepairShowsItsProgressAndItsQuestionTogether) {
    Open();
    window_.resize(720, 440);
    backend_.Hold = "repair";
    QTest::mouseClick(&Get<QPushButton>("Repair"), Qt::LeftButton);
    dispatcher_.RunUntilIdle();
    backend_.Progress(InstallProgress{.Phase = InstallPhase::Checking,
                                      .Done = 250,
                                      .Total = 1000,
                                      .File = "data/world.pak",
                                      .FileDone = 100,
                                      .FileTotal = 1000});
    model_.Tick();
    Settle();
    EXPECT_TRUE(Get<QWidget>("progress").isVisible());
    EXPECT_TRUE(Get<QPushButton>("answer-stop").isVisible());
    EXPECT_EQ(Get<QProgressBar>("overall").height(), 13);
    EXPECT_EQ(Get<QProgressBar>("fileBar").height(), 7);
    Shot(window_, "window-repairing");
    backend_.Release();
    dispatcher_.RunUntilIdle();
}

TEST_F(WindowTest, TheProgressBarsTakePercentages) {
    Open();
    const QProgressBar& overall = Get<QProgressBar>("overall");
    const QProgressBar& file = Get<QProgressBar>("fileBar");
    EXPECT_EQ(overall.height(), 13);
    EXPECT_EQ(file.height(), 7);
    for (const QProgressBar* bar : {&overall, &file}) {
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_FALSE(bar->isTextVisible());
    }
}

// The picture's part that fills an area: the area's shape, centred, so the
// picture is cropped and never distorted.
TEST(BackgroundPictureTest, CoversTheAreaCentredAndUndistorted) {
    struct Row {
        QSizeF Picture, Area;
        QRectF Source;
    };
    for (const Row& row : {Row{{3840, 2160}, {880, 470}, {0, 54.5454, 3840, 2050.9091}},
                           Row{{3840, 2160}, {400, 800}, {1380, 0, 1080, 2160}},
                           Row{{1600, 900}, {3200, 1800}, {0, 0, 1600, 900}}}) {
        const QRectF source = BackgroundPicture::CoverSource(row.Picture, row.Area);
        EXPECT_NEAR(source.x(), row.Source.x(), 0.01);
        EXPECT_NEAR(source.y(), row.Source.y(), 0.01);
        EXPECT_NEAR(source.width(), row.Source.width(), 0.01);
        EXPECT_NEAR(source.height(), row.Source.height(), 0.01);
        EXPECT_NEAR(source.width() / source.height(), row.Area.width() / row.Area.height(), 1e-9);
    }
    EXPECT_TRUE(BackgroundPicture::CoverSource({0, 0}, {10, 10}).isEmpty());
}

}  // namespace
}  // namespace aw::test::window
