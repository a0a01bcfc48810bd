// The window's bindings to the view model, both ways, and its behaviour:
// classes, panels, the question box, the folder box, Enter and closing.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "WindowFixture.h"
#include "app/window/ElidedLabel.h"
#include "app/window/Stone.h"
#include "app/window/StoneBehaviour.h"
#include "app/window/WrappedText.h"
#include "updates/platform/FileSystem.h"

namespace aw::test::window {
namespace {

bool HasClass(const QWidget& widget, const char* name) {
    return StoneBehaviour::HasClass(&widget, QString::fromLatin1(name));
}

// Gives the current file half of `done` against the same total, so that its bar differs from the
// overall one: 250 of 1000 overall makes 125 of 1000 for the file.
InstallProgress Sample(std::int64_t done, std::int64_t total, std::string file) {
    InstallProgress sample;
    sample.Done = done;
    sample.Total = total;
    sample.File = std::move(file);
    sample.FileDone = done / 2;
    sample.FileTotal = total;
    return sample;
}

TEST_F(WindowTest, TextsFollowTheViewModel) {
    Open();
    EXPECT_EQ(Get<QLabel>("launcherVersion").text(), "Launcher 1.0.5");
    model_.Show(Phase::Failed, Tone::Bad, "Update failed", "the disk is full");
    model_.Observe(model_.LoadNotesAsync(kV2, false, std::nullopt));
    EXPECT_EQ(Get<QLabel>("status").text(), "Update failed");
    EXPECT_EQ(Get<QLabel>("detail").text(), "the disk is full");
    EXPECT_EQ(Get<QLabel>("newsTitle").text(), "What's new in 2025.6.2.1");
    EXPECT_EQ(Get<WrappedText>("notesText").text(), "Release 2025.6.2.1.");
}

// Notes taller than their box scroll downwards; lines wrap at the box's
// width, so there is never a horizontal scroll bar.
TEST_F(WindowTest, LongNotesScrollDownwardsOnly) {
    Open();
    const QScrollArea& scroll = Get<QScrollArea>("notesScroll");
    // The short notes of the start need no bar, so the one seen later comes from the long notes.
    EXPECT_FALSE(scroll.verticalScrollBar()->isVisible());
    std::string notes = "## The warden\n";
    // Thirty points overfill the box's height, and each is long enough to press against its width.
    for (int line = 1; line <= 30; ++line) {
        notes += "- The reeds of fen " + std::to_string(line) +
                 " grow taller than the watchtower's lowest window\n";
    }
    backend_.Notes = notes;
    ChannelFile channel;
    channel.Version = kV2;
    model_.Observe(model_.LoadNotesAsync(kV2, false, channel));
    dispatcher_.RunUntilIdle();
    Settle();
    EXPECT_TRUE(scroll.verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll.horizontalScrollBar()->isVisible());
    // The text may not be wider than what is shown of it; otherwise its line ends would be out of
    // reach without a horizontal bar.
    EXPECT_LE(Get<QWidget>("notesText").width(), scroll.viewport()->width());
    // The stock scroll bar in the window's colours, not in the box's shade.
    EXPECT_EQ(scroll.verticalScrollBar()->palette().color(QPalette::Button),
              QColor::fromRgba(Stone::kFace));
    Shot(window_, "window-long-notes");
}

TEST_F(WindowTest, TheStatusLineTakesTheClassOfItsTone) {
    Open();
    const QLabel& status = Get<QLabel>("status");
    struct Row {
        Tone Given;
        bool Warn, Bad;
    };
    // The order matters: Bad comes straight after Warn and Ok straight after Bad, so each step
    // also shows that the class of the tone before was taken off again.
    for (const Row& row : {Row{Tone::Warn, true, false}, Row{Tone::Bad, false, true},
                           Row{Tone::Ok, false, false}, Row{Tone::Normal, false, false}}) {
        model_.Show(Phase::Ready, row.Given, "Status", "");
        SCOPED_TRACE(std::string(ToString(row.Given)));
        EXPECT_TRUE(HasClass(status, "status"));
        EXPECT_EQ(HasClass(status, "warn"), row.Warn);
        EXPECT_EQ(HasClass(status, "bad"), row.Bad);
    }
}

TEST_F(WindowTest, ButtonsFollowWhatTheViewModelAllows) {
    Open();
    QPushButton& play = Get<QPushButton>("Play");
    QPushButton& repair = Get<QPushButton>("Repair");
    QPushButton& settings = Get<QPushButton>("Settings");
    EXPECT_TRUE(play.isEnabled() && repair.isEnabled() && settings.isEnabled());
    QTest::mouseClick(&settings, Qt::LeftButton);
    EXPECT_TRUE(model_.ShowSettings());
    // All three must be off, the clicked Settings button included; one that stayed on would make
    // the whole condition true.
    EXPECT_FALSE(play.isEnabled() || repair.isEnabled() || settings.isEnabled());
}

// Each button of the bottom bar runs its command.
TEST_F(WindowTest, TheBottomBarsButtonsRunTheirCommands) {
    Open();
    QTest::mouseClick(&Get<QPushButton>("Repair"), Qt::LeftButton);
    dispatcher_.RunUntilIdle();
    EXPECT_EQ(Get<QLabel>("status").text(), "Every file matches the release");
    QTest::mouseClick(&Get<QPushButton>("Play"), Qt::LeftButton);
    dispatcher_.RunUntilIdle();
    // The value is -1 as long as the backend has not started the game, so any other value shows
    // that Play got through.
    EXPECT_NE(backend_.LocksHeldAtStart, -1);
    // Settings comes last because opening it turns the other two buttons off.
    QTest::mouseClick(&Get<QPushButton>("Settings"), Qt::LeftButton);
    EXPECT_TRUE(model_.ShowSettings());
}

// The two panels swap: while the settings show, status, progress, question
// and notes are all hidden.
TEST_F(WindowTest, TheSettingsPanelTakesTheMainPanelsPlace) {
    Open();
    const QWidget& main_panel = Get<QWidget>("mainPanel");
    const QWidget& settings_panel = Get<QWidget>("settingsPanel");
    EXPECT_TRUE(main_panel.isVisible());
    EXPECT_FALSE(settings_panel.isVisible());
    QTest::mouseClick(&Get<QPushButton>("Settings"), Qt::LeftButton);
    EXPECT_FALSE(main_panel.isVisible());
    EXPECT_TRUE(settings_panel.isVisible());
    // Qt calls a widget invisible when a parent is hidden, so hiding the panel that holds these is
    // enough.
    for (const char* name : {"status", "progress", "question", "notes"}) {
        EXPECT_FALSE(Get<QWidget>(name).isVisible()) << name;
    }
    Settle();
    Shot(window_, "window-settings");
    QTest::mouseClick(&Get<QPushButton>("Cancel"), Qt::LeftButton);
    // The references taken at the start still serve here: the panels are hidden and shown, not
    // built anew.
    EXPECT_TRUE(main_panel.isVisible());
    EXPECT_FALSE(settings_panel.isVisible());
}

TEST_F(WindowTest, ASettingsErrorShowsUntilTheNextOpening) {
    Open();
    QTest::mouseClick(&Get<QPushButton>("Settings"), Qt::LeftButton);
    const QLabel& error = Get<QLabel>("settingsError");
    EXPECT_FALSE(error.isVisible());
    Get<QLineEdit>("folder").clear();
    // A folder of nothing but spaces counts as none: Save refuses it, and the settings stay open
    // with the message.
    model_.SetInstallFolder("  ");
    QTest::mouseClick(&Get<QPushButton>("Save"), Qt::LeftButton);
    EXPECT_TRUE(error.isVisible());
    EXPECT_EQ(error.text(), "Choose a folder.");
    Settle();
    Shot(window_, "window-settings-error");
    QTest::mouseClick(&Get<QPushButton>("Cancel"), Qt::LeftButton);
    // Opening again must clear the message; Cancel alone would only hide it together with its
    // panel.
    QTest::mouseClick(&Get<QPushButton>("Settings"), Qt::LeftButton);
    EXPECT_FALSE(error.isVisible());
}

TEST_F(WindowTest, TheFolderBoxWritesEveryKeystrokeAndShowsEveryChange) {
    Open();
    QTest::mouseClick(&Get<QPushButton>("Settings"), Qt::LeftButton);
    QLineEdit& box = Get<QLineEdit>("folder");
    EXPECT_EQ(box.text().toStdString(), root_);
    // Collects the folder at each change that the view model announces, from here on; the opening
    // of the settings is not in it.
    std::vector<std::string> seen;
    model_.PropertyChanged.Subscribe([&](std::string_view name) {
        if (name == "InstallFolder") {
            seen.push_back(model_.InstallFolder());
        }
    });
    box.setFocus();
    // Puts the cursor at the end with nothing selected, so that the typed keys are added to the
    // folder instead of replacing it.
    box.end(false);
    QTest::keyClicks(&box, "/aw");
    // Three keys give exactly three changes, so the new value coming back to the box must not set
    // off another.
    EXPECT_EQ(seen, (std::vector<std::string>{root_ + "/", root_ + "/a", root_ + "/aw"}));
    // The other direction: a change made in the view model reaches the box.
    model_.SetInstallFolder("/games/ashfen");
    EXPECT_EQ(box.text(), "/games/ashfen");
}

TEST_F(WindowTest, BrowseReplacesTheFolderWithThePickedOne) {
    Open();
    QTest::mouseClick(&Get<QPushButton>("Settings"), Qt::LeftButton);
    EXPECT_TRUE(Get<QPushButton>("Browse").isVisible());
    // Empty for now, which is what a picker closed without a choice returns.
    QString picked;
    // Stands in for the dialog, which would wait for a player. It holds `picked` by reference, so
    // the assignments in the loop below change its answer without setting it again.
    window_.SetFolderPicker([&picked](QWidget&) { return picked; });
    // Closed without a choice: nothing changes.
    QTest::mouseClick(&window_.BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(model_.InstallFolder(), root_);
    // Qt's picker separates with '/' on every system; the folder takes this
    // system's separator, as the player writes it and as the paths that the
    // launcher joins to it do.
    for (const char* folder : {"/games/ashfen", "D:/Games/Ashfen"}) {
        SCOPED_TRACE(folder);
        picked = QString::fromUtf8(folder);
        QTest::mouseClick(&window_.BrowseButton(), Qt::LeftButton);
        std::string native = folder;
        // Where the separator is a backslash, "D:/Games/Ashfen" is expected with backslashes;
        // where it is '/', the text stays as it is.
        std::ranges::replace(native, '/', FileSystem::Separator());
        EXPECT_EQ(model_.InstallFolder(), native);
        EXPECT_EQ(Get<QLineEdit>("folder").text().toStdString(), native);
    }
}

// Enter that no control uses plays while Play is allowed, and does nothing
// while it is not (the settings panel is open).
TEST_F(WindowTest, EnterPlaysOnlyWhilePlayIsAllowed) {
    Open();
    QTest::mouseClick(&Get<QPushButton>("Settings"), Qt::LeftButton);
    QTest::keyClick(&window_, Qt::Key_Return);
    // The queue is run dry before the check, so that a start which was wrongly queued would show.
    dispatcher_.RunUntilIdle();
    EXPECT_EQ(backend_.LocksHeldAtStart, -1);
    QTest::mouseClick(&Get<QPushButton>("Cancel"), Qt::LeftButton);
    // The window itself takes the focus, so that no button or text box uses the key up first.
    window_.setFocus();
    // Key_Enter is the keypad's key, where the first half pressed the main Return; both lead to
    // Play.
    QTest::keyClick(&window_, Qt::Key_Enter);
    dispatcher_.RunUntilIdle();
    EXPECT_NE(backend_.LocksHeldAtStart, -1);
}

TEST_F(WindowTest, WithoutAQuestionTheBoxIsHiddenAndEmpty) {
    Open();
    EXPECT_FALSE(Get<QWidget>("question").isVisible());
    EXPECT_EQ(Get<WrappedText>("questionText").text(), "");
    // The search goes through all levels below the box, so an answer left in a nested layout
    // widget would be found too.
    EXPECT_TRUE(Get<QWidget>("answers").findChildren<QPushButton*>().isEmpty());
    EXPECT_FALSE(HasClass(Get<QWidget>("question"), "bad"));
}

TEST_F(WindowTest, AQuestionShowsItsTextToneAndAnswers) {
    Open();
    // The task stays open until an answer is clicked, so its result is read only after that. The
    // `true` in the first choice makes its button the "go" one; the second leaves it out.
    Task<std::string> answer =
        model_.Ask(Tone::Bad, "Ashfen Warden closed unexpectedly.",
                   {{"rollback", "Roll back", true}, {"retry", "Start again"}});
    Settle();
    const QWidget& box = Get<QWidget>("question");
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(HasClass(box, "alert"));
    EXPECT_TRUE(HasClass(box, "bad"));
    EXPECT_EQ(Get<WrappedText>("questionText").text(), "Ashfen Warden closed unexpectedly.");
    // An answer's button is named "answer-" and the choice's id, here "rollback".
    QPushButton& rollback = Get<QPushButton>("answer-rollback");
    QPushButton& retry = Get<QPushButton>("answer-retry");
    EXPECT_EQ(rollback.text(), "Roll back");
    EXPECT_TRUE(HasClass(rollback, "wb") && HasClass(rollback, "go"));
    EXPECT_EQ(retry.text(), "Start again");
    EXPECT_FALSE(HasClass(retry, "go"));
    EXPECT_LT(rollback.x(), retry.x());
    Shot(window_, "window-question-bad");

    QTest::mouseClick(&retry, Qt::LeftButton);
    dispatcher_.RunUntilIdle();
    // The result is the id of the choice, not the text on its button, and the log gets the same
    // id.
    EXPECT_EQ(answer.Result(), "retry");
    EXPECT_EQ(log_.back(), "> retry");
    Settle();
    EXPECT_FALSE(box.isVisible());
    // The answer buttons are gone from the box, so `rollback` and `retry` must not be used after
    // this point.
    EXPECT_TRUE(Get<QWidget>("answers").findChildren<QPushButton*>().isEmpty());

    // Asked in the same box as before: the "bad" class of the first question must not stay on it.
    Task<std::string> warned = model_.Ask(Tone::Warn, "Close the game?", {{"wait", "Wait"}});
    EXPECT_FALSE(HasClass(box, "bad"));
    EXPECT_FALSE(HasClass(Get<QPushButton>("answer-wait"), "go"));
    Settle();
    Shot(window_, "window-question-warn");
}

// The progress panel shows while a download runs, and follows the samples
// through the window's own 200 ms timer.
TEST_F(WindowTest, TheProgressPanelFollowsTheTimer) {
    backend_.Checks = {[this] { return Update(); }};
    // Stops the flow in the middle of the download, so that the panel stays in sight until
    // Release.
    backend_.Hold = "download";
    Open();
    EXPECT_TRUE(Get<QWidget>("progress").isVisible());
    backend_.Progress(Sample(250, 1000, "data/world.pak"));
    // No Tick is called here; the wait lasts until the window's timer has carried the sample over.
    // 250 of 1000 is 25.
    ASSERT_TRUE(WaitFor([&] { return Get<QProgressBar>("overall").value() == 25; }));
    // The file's 125 of 1000 are 12.5 %, shown as 13.
    EXPECT_EQ(Get<QProgressBar>("fileBar").value(), 13);
    EXPECT_EQ(Get<QLabel>("percent").text(), "25%");
    EXPECT_EQ(Get<ElidedLabel>("fileName").text(), "data/world.pak");
    EXPECT_EQ(Get<ElidedLabel>("bytes").text(), "250 B of 1.0 KB");
    // After a single sample no remaining time is shown.
    EXPECT_EQ(Get<QLabel>("eta").text(), "");
    Settle();
    Shot(window_, "window-downloading");
    backend_.Release();
    dispatcher_.RunUntilIdle();
    EXPECT_FALSE(Get<QWidget>("progress").isVisible());
}

TEST_F(WindowTest, ALongFileNameKeepsItsStartAndItsEnd) {
    backend_.Checks = {[this] { return Update(); }};
    backend_.Hold = "download";
    Open();
    const std::string name =
        "data/textures/landscape/fenland-reeds-and-ruins-high-detail-variant-17.pak";
    backend_.Progress(Sample(250, 1000, name));
    // Carries the sample over at once, without waiting for the timer, which has its own test.
    model_.Tick();
    Settle();
    const ElidedLabel& label = Get<ElidedLabel>("fileName");
    const QString shown = label.shownText();
    // "data/tex" is the first eight characters; what is left of the room goes to the end of the
    // name, which tells similar files apart.
    EXPECT_TRUE(shown.startsWith("data/tex\u2026")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("variant-17.pak")) << shown.toStdString();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.width());
}

TEST(ElidedLabelTest, KeepsTheFirstCharactersAndAsMuchOfTheEndAsFits) {
    const QFontMetrics metrics(QApplication::font());
    const QString text = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const int whole = metrics.horizontalAdvance(text);
    // The widths are measured in the font in use, so the rows below hold whatever font the system
    // has.
    const int start = metrics.horizontalAdvance(QStringLiteral("abcdefgh\u2026"));
    struct Row {
        int Width;
        QString Shown;
    };
    // A text that just fits is not cut. With 5 pixels too few even for the start, the eight
    // characters and the ellipsis are still given, so the result can be wider than asked. Room for
    // "xyz" more brings back exactly those three letters.
    for (const Row& row :
         {Row{whole, text}, Row{whole + 50, text}, Row{start, QStringLiteral("abcdefgh\u2026")},
          Row{start - 5, QStringLiteral("abcdefgh\u2026")},
          Row{start + metrics.horizontalAdvance(QStringLiteral("xyz")),
              QStringLiteral("abcdefgh\u2026xyz")}}) {
        EXPECT_EQ(ElidedLabel::KeepStart(text, metrics, row.Width, 8), row.Shown) << row.Width;
    }
    // A character outside the basic plane is never split.
    const QString emoji = QStringLiteral("abcdefgh") + QString::fromUcs4(U"\U0001F30A") + "z";
    const QString cut = ElidedLabel::KeepStart(emoji + emoji, metrics, start + 1, 8);
    EXPECT_FALSE(cut.back().isHighSurrogate());
    EXPECT_FALSE(cut.at(cut.indexOf(QChar(0x2026)) + 1).isLowSurrogate());
}

TEST_F(WindowTest, ALongByteTextIsCutAtTheEnd) {
    backend_.Checks = {[this] { return Update(); }};
    backend_.Hold = "download";
    Open();
    ElidedLabel& bytes = Get<ElidedLabel>("bytes");
    // Two hundred digits are far more than the label can show. Unlike the file name, this text
    // loses its end and keeps no part of it.
    bytes.setText(QString(200, QLatin1Char('8')));
    EXPECT_TRUE(bytes.shownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(bytes.shownText().startsWith("8888"));
}

// Closing the window closes the view model: a pending question is answered
// "window-closed" and the timer stops.
TEST_F(WindowTest, ClosingTheWindowClosesTheViewModel) {
    Open();
    // Left unanswered on purpose, so that closing the window has a waiting flow to end.
    Task<std::string> answer = model_.Ask(Tone::Warn, "Wait?", {{"wait", "Wait"}});
    bool closed = false;
    QObject::connect(&window_, &MainWindow::Closed, [&closed] { closed = true; });
    window_.close();
    // Lets the flows that the closing woke run to their end before the result is read.
    dispatcher_.RunUntilIdle();
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer.Result(), "window-closed");
    EXPECT_FALSE(Get<QTimer>("tick").isActive());
}

// Closed while the game's files move, the window stays and says that it
// closes once they are in place; then it closes, and nothing starts the
// game.
TEST_F(WindowTest, ClosingWhileTheFilesChangeClosesOnceTheyAreInPlace) {
    backend_.Checks = {[this] { return Update(); }};
    // Holds the update while the files are being put in place, the stage at which closing must
    // wait.
    backend_.Hold = "apply";
    bool closed = false;
    QObject::connect(&window_, &MainWindow::Closed, [&closed] { closed = true; });
    window_.show();
    // The held apply blocks its worker: only what is queued runs meanwhile.
    ASSERT_TRUE(WaitFor([this] {
        // Each try runs what is queued and then asks whether the worker has reached the held
        // apply.
        dispatcher_.RunQueued();
        return backend_.ApplyWaiting();
    }));
    EXPECT_EQ(model_.Status(), "Installing");

    window_.close();
    Settle();
    EXPECT_TRUE(window_.isVisible());
    // Closed is raised only when the window really goes, not when the player asks for it.
    EXPECT_FALSE(closed);
    EXPECT_EQ(Get<QLabel>("status").text(), "Closing once the files are in place");
    // With Play off, the player cannot start the game between the request and the end.
    EXPECT_FALSE(Get<QPushButton>("Play").isEnabled());
    Shot(window_, "window-closing-once-the-files-are-in-place");

    // The window gets no second close(): once the files are in place it has to act on the first
    // one by itself.
    backend_.Release();
    ASSERT_TRUE(WaitFor([this, &closed] {
        dispatcher_.RunQueued();
        return closed;
    }));
    dispatcher_.RunUntilIdle();
    EXPECT_FALSE(window_.isVisible());
    // The update was completed and recorded, not broken off by the closing.
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV2);
    EXPECT_EQ(backend_.Starts, 0);
}

}  // namespace
}  // namespace aw::test::window
