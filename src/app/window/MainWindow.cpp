#include "app/window/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include "app/window/BackgroundPicture.h"
#include "app/window/BoundMembers.h"
#include "app/window/Controls.h"
#include "app/window/ScreenFit.h"

namespace aw {

namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(200);
// The window's own size and its least, where the screen has room for them.
constexpr QSize kPreferredSize(880, 500);
constexpr QSize kMinimumSize(720, 440);
// The tick's own event, posted below input and painting.
const QEvent::Type kTickEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The frame that the system draws around `window`, in device-independent
// pixels. At a scale, the system gives it and the screen's area rounded to
// whole pixels, each up to half a pixel less than it takes on the screen:
// each side is taken one pixel more.
QMargins FrameOf(const QWindow& window) {
    QMargins frame = window.frameMargins();
    if (!frame.isNull() && window.devicePixelRatio() != 1) {
        frame += QMargins(1, 1, 1, 1);
    }
    return frame;
}

QString PickFolder(QWidget& parent) {
    return QFileDialog::getExistingDirectory(&parent, QStringLiteral("Install folder"));
}

}  // namespace

MainWindow::MainWindow(LauncherViewModel& model)
    : model_(model), binder_(model), picker_(PickFolder) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Ashfen Warden"));
    setWindowIcon(QIcon(QStringLiteral(":/assets/awicon-256.png")));
    resize(kPreferredSize);
    setMinimumSize(kMinimumSize);

    // The window's bevel: a light top and left edge, a dark bottom and right.
    QWidget* frame = Controls::Column(QStringLiteral("frame"), {1, 1, 0, 0}, 0);
    frame->setAttribute(Qt::WA_StyledBackground);
    QWidget* inner = Controls::Column(QStringLiteral("frameInner"), {0, 0, 1, 1}, 0);
    inner->setAttribute(Qt::WA_StyledBackground);
    Controls::LayoutOf(*frame).addWidget(inner);
    Controls::LayoutOf(*inner).addWidget(BuildHeader());
    Controls::LayoutOf(*inner).addWidget(BuildBody(), 1);
    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(frame);

    play_ = findChild<QPushButton*>(QStringLiteral("Play"));
    browse_ = findChild<QPushButton*>(QStringLiteral("Browse"));

    timer_.setParent(this);
    timer_.setObjectName(QStringLiteral("tick"));
    timer_.setInterval(kTickInterval);
    connect(&timer_, &QTimer::timeout, this, [this] {
        QCoreApplication::postEvent(this, new QEvent(kTickEvent), Qt::LowEventPriority);
    });
    timer_.start();

    // A window closed while the game's files change stays until they are in
    // place (closeEvent), and then closes.
    binder_.Bind(BoundMembers::ChangingFolder, [this](bool changing) {
        if (closed_ && !changing) {
            QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
        }
    });
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::BuildHeader() {
    QWidget* header = Controls::Row(QStringLiteral("header"), {9, 5, 9, 6}, 0);
    header->setAttribute(Qt::WA_StyledBackground);
    QLabel* title = Controls::Label(QStringLiteral("Ashfen Warden"), {QStringLiteral("gold")});
    title->setObjectName(QStringLiteral("title"));
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    title->setFont(font);
    QLabel* version = Controls::Label(QString(), {QStringLiteral("dim")});
    version->setObjectName(QStringLiteral("versionText"));
    binder_.Text(*version, BoundMembers::VersionText);
    Controls::LayoutOf(*header).addWidget(title, 1);
    Controls::LayoutOf(*header).addWidget(version);
    return header;
}

QWidget* MainWindow::BuildBody() {
    // The picture is decoded ahead for the whole window at its first size.
    const qreal ratio = screen() != nullptr ? screen()->devicePixelRatio() : 1;
    auto* body = new BackgroundPicture(QStringLiteral(":/assets/background.jpg"), size() * ratio);
    body->setObjectName(QStringLiteral("body"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* card_row = new QHBoxLayout;
    card_row->setContentsMargins(14, 14, 14, 14);
    card_row->addWidget(BuildCard());
    card_row->addStretch(1);
    layout->addLayout(card_row, 1);
    layout->addWidget(BuildBottomBar());
    return body;
}

QWidget* MainWindow::BuildBottomBar() {
    QWidget* bar = Controls::Column(QStringLiteral("bar"), {0, 1, 0, 0}, 0);
    bar->setAttribute(Qt::WA_StyledBackground);
    QWidget* inner = Controls::Row(QStringLiteral("barInner"), {12, 9, 12, 10}, 0);
    inner->setAttribute(Qt::WA_StyledBackground);
    Controls::LayoutOf(*bar).addWidget(inner);

    QPushButton* repair =
        CommandButton(QStringLiteral("Repair files"), BoundMembers::RepairCommand);
    repair->setObjectName(QStringLiteral("Repair"));
    repair->setToolTip(QStringLiteral("Check every file and fetch what is missing or changed"));
    binder_.Enabled(*repair, BoundMembers::CanRepair);
    QPushButton* settings =
        CommandButton(QStringLiteral("Settings"), BoundMembers::SettingsCommand);
    settings->setObjectName(QStringLiteral("Settings"));
    settings->setToolTip(QStringLiteral("Install folder"));
    binder_.Enabled(*settings, BoundMembers::CanOpenSettings);
    QPushButton* play =
        CommandButton(QStringLiteral("Play"), BoundMembers::PlayCommand, {QStringLiteral("play")});
    play->setObjectName(QStringLiteral("Play"));
    binder_.Enabled(*play, BoundMembers::CanPlay);

    QBoxLayout& row = Controls::LayoutOf(*inner);
    row.addWidget(repair, 0, Qt::AlignVCenter);
    row.addSpacing(6);
    row.addWidget(settings, 0, Qt::AlignVCenter);
    row.addStretch(1);
    row.addWidget(play, 0, Qt::AlignVCenter);
    return bar;
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == kTickEvent) {
        if (timer_.isActive()) {
            model_.Tick();
        }
        return true;
    }
    return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!placed_) {
        placed_ = true;
        FitToScreen();
    }
}

void MainWindow::FitToScreen() {
    const QScreen* opening_on = screen();
    if (opening_on == nullptr) {
        return;
    }
    // The frame that the system draws around the window must fit too. It is
    // known before the window shows on Windows; an X window manager tells
    // it only once it has framed the window (FitFrameToScreen).
    const QWindow* system_window = windowHandle();
    fitted_frame_ = system_window != nullptr ? system_window->frameMargins() : QMargins();
    const ScreenFit::Fitted fitted =
        ScreenFit::Fit(opening_on->availableGeometry(),
                       system_window != nullptr ? FrameOf(*system_window) : QMargins(),
                       kPreferredSize, kMinimumSize, layout()->totalMinimumSize());
    setMinimumSize(fitted.Minimum);
    // The system places a maximised window itself; only its least size had
    // to fit.
    if (isMaximized()) {
        return;
    }
    setGeometry(fitted.Geometry);
    if (fitted.Maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void MainWindow::FitFrameToScreen() {
    const QWindow* system_window = windowHandle();
    if (system_window == nullptr || screen() == nullptr ||
        system_window->frameMargins() == fitted_frame_) {
        return;
    }
    const QRect framed = geometry().marginsAdded(FrameOf(*system_window));
    if (isMaximized() || !screen()->availableGeometry().contains(framed)) {
        FitToScreen();
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (opened_) {
        return;
    }
    opened_ = true;
    // The window is on the screen: its first frame is being painted. What
    // opening starts runs once that frame is out.
    QMetaObject::invokeMethod(this, &MainWindow::Opened, Qt::QueuedConnection);
}

void MainWindow::Opened() {
    if (closed_) {
        return;
    }
    FitFrameToScreen();
    timer_.start();
    browse_->setVisible(static_cast<bool>(picker_));
    // The flow runs on in the background; nobody waits for it.
    model_.Observe(model_.StartAsync());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        model_.Close();
    }
    // A process that ended now would leave the game between two releases,
    // and a hidden one would work on where nobody sees it: the window stays,
    // saying that it closes once the change is done.
    if (model_.ChangingFolder()) {
        event->ignore();
        return;
    }
    event->accept();
    if (!gone_) {
        gone_ = true;
        timer_.stop();
        emit Closed();
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && cancel_->isVisible()) {
        cancel_->click();
        event->accept();
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A focused button takes Enter as a click; otherwise Enter is Play's.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    QPushButton* target = focused != nullptr ? focused : play_;
    if (target->isEnabled() && target->isVisible()) {
        target->click();
    }
    event->accept();
}

void MainWindow::OnBrowse() {
    const QString folder = picker_(*this);
    if (!folder.isEmpty()) {
        // Qt's picker separates with '/' on every system; the folder box and
        // every path that the launcher joins to the folder use the system's
        // own separator (a backslash on Windows).
        model_.SetInstallFolder(QDir::toNativeSeparators(folder).toStdString());
    }
}

}  // namespace aw
