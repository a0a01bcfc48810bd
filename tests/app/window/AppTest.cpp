// The application object: the start error's message box, and the end of a
// run when the view model asks for it.
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>

#include "WindowFixture.h"
#include "app/window/App.h"
#include "app/window/QtDispatcher.h"

namespace aw::test::window {
namespace {

// The reason is shown as it is, markup and all, with room for it on one
// line.
TEST(AppTest, TheStartErrorTellsThePlayerWhy) {
    const QString reason = QStringLiteral("--url <nope>: not an absolute http(s) URL");
    QString shown;
    int room = 0;
    int needed = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        const QLabel& text = Find<QLabel>(*box, QStringLiteral("qt_msgbox_label"));
        QTextDocument document;
        document.setHtml(text.text());
        shown = document.toPlainText();
        room = text.contentsRect().width();
        needed = text.fontMetrics().horizontalAdvance(reason);
        Shot(*box, "start-error");
        box->close();
    });
    ShowStartError(reason.toStdString());
    EXPECT_EQ(shown, "The launcher cannot start.\n" + reason);
    EXPECT_GE(room, needed);
}

// A view model that asks to end (a new launcher has started) closes the
// window, and the run ends with 0 once its flows have ended.
TEST(AppTest, ARequestToEndClosesTheWindowAndEndsTheRun) {
    TempDir temp;
    QtDispatcher dispatcher;
    test::FakeLauncherBackend backend(dispatcher, temp / "root");
    backend.Checks = {[] {
        UpdatePlan plan;
        plan.UpToDate = true;
        return plan;
    }};
    LauncherViewModel model(backend, dispatcher);
    App app(model, dispatcher);
    QTimer::singleShot(0, [&model] { model.ExitRequested.Raise(); });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_FALSE(app.Window().isVisible());
    EXPECT_TRUE(dispatcher.IsIdle());
}

}  // namespace
}  // namespace aw::test::window
