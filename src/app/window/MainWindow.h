#pragma once

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/window/Binder.h"
#include "app/window/Controls.h"
#include "core/LauncherViewModel.h"

class QBoxLayout;
class QFrame;
class QPushButton;
class QScrollArea;

namespace aw {

// The launcher's only window. It shows the view model and holds no launcher
// logic: every text, every enabled or visible state and every button's action
// comes from a bound view-model member. Beyond its layout it runs a 200 ms
// timer that calls Tick at low priority, opens wholly on its screen with its
// frame (smaller than its size where the screen is, maximised where not even
// its content fits), starts StartAsync when it opens, calls Close when the
// player closes it (and stays open, saying so, until a change of the game's
// files is done), and lets the player pick the install folder. Tab goes
// through its controls in the order they show on the screen; Escape cancels
// the settings as their Cancel button does. Its look comes from the Stone
// sheet.
class MainWindow final : public QWidget {
    Q_OBJECT

public:
    // Builds the control tree over `model`, which must outlive the window;
    // the timer runs from here on.
    explicit MainWindow(LauncherViewModel& model);
    ~MainWindow() override;

    // The window's default button: an Enter key press that reaches the window
    // unused clicks it while it is enabled.
    QPushButton& PlayButton() const noexcept { return *play_; }
    QPushButton& BrowseButton() const noexcept { return *browse_; }

    // The folder picker that "Browse" opens: gives the chosen folder's local
    // path, or an empty text when the player chose none. Qt's folder dialog
    // unless replaced (tests replace it).
    using FolderPicker = std::function<QString(QWidget& parent)>;
    void SetFolderPicker(FolderPicker picker) { picker_ = std::move(picker); }

signals:
    // The window has closed and its view model is closed; no change of the
    // game's files runs any more.
    void Closed();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Backtab go through TabStops. Qt's own order is the order the
    // controls were made in, which puts a question's answers, made when it
    // is asked, after Play.
    bool focusNextPrevChild(bool next) override;

private:
    // Opens the window wholly on its screen, frame included, at its size
    // where that fits, maximised where not even its content fits.
    void FitToScreen();
    // Once the system has framed the shown window: fits it again where the
    // frame, unknown before, lies off the screen.
    void FitFrameToScreen();
    void Opened();
    void OnBrowse();

    QWidget* BuildHeader();
    QWidget* BuildBody();
    QWidget* BuildBottomBar();
    QWidget* BuildCard();
    QWidget* BuildMainPanel();
    QWidget* BuildStatus();
    QWidget* BuildProgress();
    QWidget* BuildQuestion();
    QWidget* BuildNotes();
    QWidget* BuildSettingsPanel();
    QWidget* BuildFolderRow();
    // A "wb" button with `classes` besides, running `member`'s command.
    template <class Getter>
    QPushButton* CommandButton(const QString& text, const Bound<Getter>& member,
                               const QStringList& classes = {}) {
        QPushButton* button = Controls::Button(text, classes);
        binder_.Command(*button, member);
        return button;
    }
    // Makes one answer button per action of the current prompt.
    void ShowAnswers();
    // The controls that Tab reaches now, in the order they show on the
    // screen: a question's answers, the scroll areas, the settings'
    // controls, then the bottom bar.
    QList<QWidget*> TabStops() const;

    LauncherViewModel& model_;
    Binder binder_;
    QTimer timer_;
    FolderPicker picker_;
    QPushButton* play_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* answers_ = nullptr;
    QScrollArea* main_scroll_ = nullptr;
    // The frame that the window was fitted to the screen with.
    QMargins fitted_frame_;
    bool placed_ = false;
    bool opened_ = false;
    // The player closed the window: the view model is closed.
    bool closed_ = false;
    // The window has closed (Closed was emitted).
    bool gone_ = false;
};

}  // namespace aw
