#include "app/window/App.h"

#include <QMessageBox>
#include <QWindow>

#include "app/StandardOutput.h"
#include "app/window/Stone.h"
#include "updates/base/Errors.h"
#include "updates/base/LineEnd.h"

namespace aw {

namespace {

// Qt's own messages: warnings and worse to standard error.
void ToStandardError(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) {
        return;
    }
    const std::string line = "qt: " + message.toStdString() + std::string(LineEnd());
    StandardOutput::WriteError(line);
}

}  // namespace

std::unique_ptr<QApplication> BuildApp() {
    // Qt keeps a reference to the argument count: it lives as long as the
    // process. The program's name is the one argument.
    static int argument_count = 1;
    static char program_name[] = "ashfenwarden-launcher";
    static char* arguments[] = {program_name, nullptr};
    qInstallMessageHandler(ToStandardError);
    // A style sheet's font and colour reach the widgets inside, as the
    // window's font and text colour do.
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
    auto app = std::make_unique<QApplication>(argument_count, arguments);
    QApplication::setApplicationName(QStringLiteral("Ashfen Warden"));
    QApplication::setQuitOnLastWindowClosed(false);
    Stone::Apply(*app);
    return app;
}

App::App(LauncherViewModel& model, QtDispatcher& dispatcher)
    : model_(model),
      dispatcher_(dispatcher),
      window_(model),
      exit_subscription_(model.ExitRequested.Subscribe([this] { Shutdown(); })) {
    QObject::connect(&window_, &MainWindow::Closed, &window_,
                     [this] { dispatcher_.WhenIdle([] { QCoreApplication::exit(0); }); });
}

App::~App() {
    model_.ExitRequested.Unsubscribe(exit_subscription_);
}

int App::Run() {
    window_.show();
    // Qt only warns when the system refuses the window, and would go on
    // without one: a launcher that nobody sees and nobody can close. The
    // flows start at the first frame, so none has started.
    const QWindow* shown = window_.windowHandle();
    if (shown == nullptr || shown->handle() == nullptr) {
        throw InvalidOperationError(
            "the window could not be opened: the system refused to create it");
    }
    return QApplication::exec();
}

void App::Shutdown() {
    dispatcher_.Post([] { QApplication::closeAllWindows(); });
}

void ShowStartError(const std::string& reason) {
    // One text of two paragraphs: a message box takes its width from its
    // main text alone, and would wrap a separate reason at the heading's
    // short width.
    const QString text = QStringLiteral("<p>The launcher cannot start.</p><p>%1</p>")
                             .arg(QString::fromStdString(reason).toHtmlEscaped());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ashfen Warden"), text,
                    QMessageBox::Close);
    box.setObjectName(QStringLiteral("startError"));
    box.setTextFormat(Qt::RichText);
    box.exec();
}

}  // namespace aw
