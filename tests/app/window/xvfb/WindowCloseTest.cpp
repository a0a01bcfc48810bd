// Closing the window through a window manager (openbox) while the game's
// files change, as a player closes it with the frame's close button: the
// window stays, framed on the screen and saying that it closes once the
// files are in place, then closes; nothing starts the game after that.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "WindowManager.h"
#include "WindowTesting.h"
#include "XDisplay.h"
#include "app/window/MainWindow.h"
#include "app/window/QtDispatcher.h"
#include "core/FakeLauncherBackend.h"
#include "core/LauncherViewModel.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw::test::window {
namespace {

using namespace std::chrono_literals;

constexpr const char* kV1 = "2025.6.1.1";
constexpr const char* kV2 = "2025.6.2.1";

// One way to be changing the files when the player closes the window.
struct Change {
    std::string Name;
    // What the fake backend holds, and the step that must be under way when
    // the window is closed.
    std::string Hold;
    // What the check finds: an update, or none.
    bool Update;
    // Leads the window from its start to the held change.
    std::function<void(MainWindow&, FakeLauncherBackend&)> Reach;
    // What the window names at the end.
    std::string Version;
    // The clients started before the close.
    int Starts;
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.Name;
}

class WindowCloseTest : public ::testing::TestWithParam<Change> {
protected:
    WindowCloseTest() {
        WriteInstalled(client_, kV2, kV1);
        backend_.Checks = {[this] {
            UpdatePlan plan;
            plan.Installed = Installer::ReadInstalled(client_);
            plan.Channel.Version = GetParam().Update ? "2025.6.3.1" : kV2;
            plan.UpToDate = !GetParam().Update;
            plan.DownloadBytes = 1000;
            return plan;
        }};
        // Right after the update to 2: a crash offers the rollback.
        backend_.Watches = {Exited(3)};
    }

    ~WindowCloseTest() override {
        backend_.Release();
        static_cast<void>(WaitFor([this] { return dispatcher_.IsIdle(); }));
    }

    QString Status() const { return Find<QLabel>(window_, QStringLiteral("status")).text(); }

    TempDir temp_;
    std::string root_ = temp_ / "root";
    std::string client_ = root_ + "/client";
    QtDispatcher dispatcher_;
    FakeLauncherBackend backend_{dispatcher_, root_};
    LauncherViewModel model_{backend_, dispatcher_};
    MainWindow window_{model_};
};

TEST_P(WindowCloseTest, TheFramesCloseButtonWaitsForTheFilesThenCloses) {
    const Change& change = GetParam();
    if (!FileSystem::FileExists(WindowManager::kOpenbox)) {
        GTEST_SKIP() << "no window manager here (" << WindowManager::kOpenbox << ")";
    }
    const char* display_name = std::getenv("DISPLAY");
    ASSERT_NE(display_name, nullptr);
    const XDisplay display(display_name);
    const WindowManager openbox(display_name, temp_ / "home");

    backend_.Hold = change.Hold;
    bool closed = false;
    QObject::connect(&window_, &MainWindow::Closed, [&closed] { closed = true; });
    // The window manager frames the window before it maps it. Openbox
    // announces itself a moment before it manages windows, and one shown in
    // between stays unmapped: it is shown again until it is framed.
    const auto framed = [&] {
        return std::ranges::any_of(display.TopLevelWindows(), [this](const QRect& frame) {
            return frame.width() > window_.width() && frame.height() > window_.height();
        });
    };
    for (int attempt = 0; attempt < 20 && !framed(); ++attempt) {
        window_.hide();
        window_.show();
        static_cast<void>(QTest::qWaitFor(framed, 1000));
    }
    ASSERT_TRUE(framed());
    change.Reach(window_, backend_);
    const std::string shots = "close-under-a-window-manager-" + change.Name;

    display.RequestClose(static_cast<std::uint32_t>(window_.winId()));
    ASSERT_TRUE(WaitFor([this] { return Status() == "Closing once the files are in place"; }));
    QTest::qWait(300);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_FALSE(closed);
    EXPECT_FALSE(Find<QPushButton>(window_, QStringLiteral("Play")).isEnabled());
    Keep(display.Grab(), shots + "-1-waiting");

    backend_.Release();
    ASSERT_TRUE(WaitFor([&closed] { return closed; }));
    ASSERT_TRUE(WaitFor([this] { return dispatcher_.IsIdle(); }));
    EXPECT_FALSE(window_.isVisible());
    EXPECT_TRUE(WaitFor([&framed] { return !framed(); })) << "the frame stayed on the screen";
    Keep(display.Grab(), shots + "-2-closed");
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, change.Version);
    EXPECT_EQ(backend_.Starts, change.Starts) << "the game started after the window closed";
}

const Change kChanges[] = {
    {"install", "apply", true,
     [](MainWindow&, FakeLauncherBackend& backend) {
         ASSERT_TRUE(WaitFor([&backend] { return backend.ApplyWaiting(); }));
     },
     "2025.6.3.1", 0},
    // The rollback that a crash right after the update offers: its end
    // would start the game.
    {"rollback", "rollback", false,
     [](MainWindow& window, FakeLauncherBackend&) {
         QPushButton& play = Find<QPushButton>(window, QStringLiteral("Play"));
         ASSERT_TRUE(WaitFor([&play] { return play.isEnabled(); }));
         QTest::mouseClick(&play, Qt::LeftButton);
         ASSERT_TRUE(WaitFor([&window] {
             return window.findChild<QPushButton*>(QStringLiteral("answer-rollback")) != nullptr;
         }));
         QTest::mouseClick(&Find<QPushButton>(window, QStringLiteral("answer-rollback")),
                           Qt::LeftButton);
         ASSERT_TRUE(WaitFor([&window] {
             return Find<QLabel>(window, QStringLiteral("status")).text() == "Rolling back";
         }));
     },
     kV1, 1},
};

std::string ChangeName(const ::testing::TestParamInfo<Change>& change) {
    return change.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Changes, WindowCloseTest, ::testing::ValuesIn(kChanges), ChangeName);

}  // namespace
}  // namespace aw::test::window
