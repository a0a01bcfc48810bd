// The window's control tree and its geometry.
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/window/BackgroundPicture.h"
#include "app/window/ElidedLabel.h"
#include "app/window/WrappedText.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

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

// The test platform's screen, 800 by 800, is narrower than the window's 880:
// the window opens as wide as fits with the platform's frame of 2 pixels, at
// its own height, centred; its minimum, which fits, stays.
TEST_F(WindowTest, OpensWithItsTitleIconAndSizes) {
    Open();
    EXPECT_EQ(window_.windowTitle(), "Ashfen Warden");
    EXPECT_FALSE(window_.windowIcon().isNull());
    ASSERT_EQ(window_.screen()->availableGeometry(), QRect(0, 0, 800, 800));
    EXPECT_EQ(window_.frameGeometry(), QRect(0, 148, 800, 504));
    EXPECT_EQ(window_.size(), QSize(796, 500));
    EXPECT_EQ(window_.minimumSize(), QSize(720, 440));
    EXPECT_EQ(window_.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    Shot(window_, "window-ready");
    window_.resize(500, 300);
    EXPECT_EQ(window_.size(), QSize(720, 440));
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

// Every label shown in `window` draws its text within its own width, has
// the height of all its lines, and lies within the card (outside the card,
// within the window).
void ExpectEveryTextInside(const QWidget& window) {
    const QWidget& card = Find<QWidget>(window, QStringLiteral("card"));
    for (const QWidget* label : window.findChildren<QWidget*>()) {
        if (!label->isVisible()) {
            continue;
        }
        const QFontMetrics metrics = label->fontMetrics();
        int widest = 0;
        if (const auto* wrapped = qobject_cast<const WrappedText*>(label)) {
            for (const QString& line : wrapped->ShownLines()) {
                widest = std::max(widest, metrics.horizontalAdvance(line.trimmed()));
            }
            EXPECT_GE(label->height(), wrapped->heightForWidth(label->width()));
        } else if (const auto* plain = qobject_cast<const QLabel*>(label)) {
            widest = metrics.horizontalAdvance(plain->text());
        } else if (const auto* elided = qobject_cast<const ElidedLabel*>(label)) {
            widest = metrics.horizontalAdvance(elided->shownText());
        } else {
            continue;
        }
        const std::string name = label->objectName().toStdString();
        EXPECT_LE(widest, label->contentsRect().width()) << name;
        const QWidget& panel = card.isAncestorOf(label) ? card : window;
        EXPECT_TRUE(panel.rect().contains(QRect(label->mapTo(&panel, QPoint()), label->size())))
            << name;
    }
}

// An error with a word longer than a line, such as a 64-character digest in
// an address, at the smallest size: the detail, and the question that
// repeats the status and the detail to offer another try, break inside the
// card, and so do release notes with a long address.
TEST_F(WindowTest, ALongUnbrokenErrorBreaksInsideTheCard) {
    const std::string digest = "0b2f9907efba5028d3c1a5b4e6f7081923a4b5c6d7e8f90123456789abcdef01";
    // A fresh install: with nothing installed, an unreachable server asks.
    FileSystem::RemoveFile(Installer::InstalledPath(client_));
    backend_.Checks = {[this] { return Update(); }};
    backend_.Download = [&digest] {
        throw HttpRequestError("GET packs/" + digest +
                               ": Failed to connect to updates.ashfenwarden.example port 443 "
                               "after 21045 ms: Could not connect to server; tried "
                               "203.0.113.17, 203.0.113.18 and 2001:db8::17 through the proxy "
                               "proxy.fenland-library.example:3128");
    };
    Open();
    window_.resize(720, 440);
    Settle();
    ASSERT_EQ(model_.Status(), "Could not reach the update server");
    ASSERT_TRUE(model_.Detail().starts_with("GET packs/" + digest));
    ASSERT_TRUE(model_.Prompt());
    EXPECT_EQ(Get<QLabel>("detail").text().toStdString(), model_.Detail());
    EXPECT_EQ(Get<QLabel>("questionText").text().toStdString(),
              "Could not reach the update server: " + model_.Detail());
    ExpectEveryTextInside(window_);
    Shot(window_, "window-smallest-unreachable");

    backend_.Notes = "## The warden arrives\n- The full notes: https://ashfen.example/notes/" +
                     digest + digest + "\n- The reeds grow taller\n";
    ChannelFile channel;
    channel.Version = kV2;
    model_.Observe(model_.LoadNotesAsync(kV2, false, channel));
    dispatcher_.RunUntilIdle();
    model_.Choose("dismissed");
    window_.resize(880, 500);
    Settle();
    ASSERT_TRUE(Get<QLabel>("notesText").text().contains(QString::fromStdString(digest)));
    ExpectEveryTextInside(window_);
    Shot(window_, "window-long-address-in-notes");
}

// A settings error that names a long path breaks inside the card.
TEST_F(WindowTest, ALongSettingsErrorBreaksInsideTheCard) {
    const std::string blocker = temp_ / "settings";
    FileSystem::WriteAllBytes(blocker, {});
    LauncherOptions options;
    options.SettingsFolder =
        blocker + "/AshfenWardenSettingsForTheFenlandLibraryReadingRoomComputers0123456789";
    // The folder is judged by this system's rules: a Windows path is full.
    backend_.UsePlatform(std::string(BuildSettings::Platform));
    LauncherViewModel model(backend_, dispatcher_, options);
    MainWindow window(model);
    window.show();
    ASSERT_TRUE(WaitFor([&] {
        dispatcher_.RunUntilIdle();
        return model.Status() != "Starting";
    }));
    window.resize(720, 440);
    QTest::mouseClick(&Find<QPushButton>(window, QStringLiteral("Settings")), Qt::LeftButton);
    QTest::mouseClick(&Find<QPushButton>(window, QStringLiteral("Save")), Qt::LeftButton);
    Settle();
    ASSERT_TRUE(model.SettingsError());
    EXPECT_TRUE(model.SettingsError()->starts_with("Could not save the settings: "))
        << *model.SettingsError();
    EXPECT_TRUE(Find<QWidget>(window, QStringLiteral("settingsError")).isVisible());
    ExpectEveryTextInside(window);
    Shot(window, "window-settings-long-error");
    window.close();
    dispatcher_.RunUntilIdle();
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
