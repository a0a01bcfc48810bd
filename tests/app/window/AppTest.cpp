// The application object: the start error's message box, and the end of a
// run when the view model asks for it.
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "WindowFixture.h"
#include "app/window/App.h"
#include "app/window/QtDispatcher.h"

namespace aw::test::window {
namespace {

TEST(AppTest, TheStartErrorTellsThePlayerWhy) {
    QString text;
    QString informative;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        informative = box->informativeText();
        Shot(*box, "start-error");
        box->close();
    });
    ShowStartError("--url nope: not an absolute http(s) URL");
    EXPECT_EQ(text, "The launcher cannot start.");
    EXPECT_EQ(informative, "--url nope: not an absolute http(s) URL");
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
