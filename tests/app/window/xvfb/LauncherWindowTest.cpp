// The launcher executable in window mode on the test's X display: a start
// with --window --root --url installs the release, which launcher.log shows,
// and ends with 0 when Ctrl+C closes the window; the view model's lines reach
// standard error only with AW_LAUNCHER_LOG; a bad --url or --root is told to
// the player in a message box and ends with 1; a start without arguments opens
// the window too; on a small screen at a high scale the window opens wholly on
// the screen, and under a window manager so does its frame with the close
// button.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <signal.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "WindowManager.h"
#include "WindowTesting.h"
#include "XDisplay.h"
#include "app/window/Stone.h"
#include "support/ChildProcess.h"
#include "support/FakeUpdateServer.h"
#include "support/FileText.h"
#include "support/LauncherCopy.h"
#include "support/ProcessProbe.h"
#include "support/ReleaseBuilder.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "support/XvfbServer.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {
namespace {

using namespace std::chrono_literals;

// The window's first log line in this build.
const std::string kStartLine = "launcher " + SaidVersion("1.0.5") + " (linux-x64) started";

// The whole X display as it shows now.
QImage Screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// The smallest rectangle that holds every pixel of `image` in `color`.
QRect Bounds(const QImage& image, QRgb color) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == color) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

class LauncherWindowTest : public ::testing::Test {
protected:
    // How a run of the launcher ended.
    struct Ended {
        std::optional<std::int32_t> ExitCode;
        // The lines on standard error, without Qt's own ("qt: ", such as a
        // notice about the test machine's session).
        std::vector<std::string> Error;

        bool Said(std::string_view start) const {
            return std::ranges::any_of(
                Error, [start](const std::string& line) { return line.starts_with(start); });
        }
    };

    // The log file beside `launcher`.
    static std::string LogPath(const LauncherCopy& launcher) {
        return launcher.Path().substr(0, launcher.Path().rfind('/')) + "/launcher.log";
    }

    // The lines of `launcher`'s log without their time stamps ("<date>
    // <time> <offset> ").
    static std::vector<std::string> LogLines(const LauncherCopy& launcher) {
        const std::string path = LogPath(launcher);
        std::vector<std::string> lines;
        if (!FileSystem::FileExists(path)) {
            return lines;
        }
        for (std::string line : Lines(ReadText(path))) {
            for (int field = 0; field < 3; ++field) {
                line.erase(0, line.find(' ') + 1);
            }
            lines.push_back(line);
        }
        return lines;
    }

    static bool Logged(const LauncherCopy& launcher, const std::string& wanted) {
        return std::ranges::any_of(LogLines(launcher), [&wanted](const std::string& line) {
            return line.starts_with(wanted);
        });
    }

    // Starts `copy` with `args` and `variables` on a fresh log, waits until
    // the log says `wanted` and then until `shown` holds; then Ctrl+C.
    static Ended RunUntilLogged(
        const LauncherCopy& copy, std::vector<std::string> args, const std::string& wanted,
        std::map<std::string, std::string> variables = {},
        const std::function<bool()>& shown = [] { return true; }) {
        FileSystem::TryRemoveFile(LogPath(copy));
        ChildProcess launcher(
            Process::Start(copy.StartInfo(std::move(args), std::move(variables))));
        EXPECT_TRUE(WaitUntil([&] { return Logged(copy, wanted); }, 2min)) << wanted;
        EXPECT_TRUE(window::WaitFor(shown));
        ::kill(launcher->Pid(), SIGINT);
        EXPECT_TRUE(launcher->WaitForExit({}, 2min));
        Ended ended{launcher->ExitCode(), {}};
        for (std::string& line : Lines(launcher->StandardError())) {
            if (!line.starts_with("qt: ")) {
                ended.Error.push_back(std::move(line));
            }
        }
        return ended;
    }

    // Publishes one release and gives the arguments of a window start that
    // installs it into `root`.
    std::vector<std::string> WindowStart(const std::string& root) {
        ReleaseBuilder{
            .Releases = {{.Version = "2025.6.1.1",
                          .Files = {{"ashfenwarden", ReadText(TestPrograms::kFakeClient)}},
                          .Exec = {"ashfenwarden"}}}}
            .Build(temp_ / "server");
        server_.emplace(temp_ / "server");
        return {"--window", "--root", root, "--url", server_->Url()};
    }

    TempDir temp_;
    LauncherCopy launcher_{AW_LAUNCHER_EXECUTABLE, temp_ / "launcher", temp_ / "home"};
    std::optional<FakeUpdateServer> server_;
};

TEST_F(LauncherWindowTest, InstallsTheReleaseThroughTheWindow) {
    const std::string root = temp_ / "root";
    const std::vector<std::string> args = WindowStart(root);
    EXPECT_EQ(RunUntilLogged(launcher_, args, "[Ready] ").ExitCode, 0);
    const std::vector<std::string> log = LogLines(launcher_);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front(), kStartLine);
    EXPECT_TRUE(Logged(launcher_, "[Checking] Checking for updates \xC2\xB7 " + server_->Url()));
    EXPECT_TRUE(
        Logged(launcher_, "[Ready] Installed 2025.6.1.1 \xC2\xB7 1 added, 0 replaced, 0 removed"));
    EXPECT_EQ(Installer::ReadInstalled(root + "/client")->Version, "2025.6.1.1");
}

// A start without arguments opens the window too. Under a name that is not
// the launcher's, the build does no first-run install of itself: it works on
// the install folder beside it.
TEST_F(LauncherWindowTest, AStartWithoutArgumentsOpensTheWindow) {
    const LauncherCopy other(AW_LAUNCHER_EXECUTABLE, temp_ / "other", temp_ / "home",
                             "ashfen-test-build");
    EXPECT_EQ(RunUntilLogged(other, {}, "[Checking] ").ExitCode, 0);
    EXPECT_EQ(LogLines(other).front(), kStartLine);
    EXPECT_FALSE(FileSystem::DirectoryExists(temp_ / "home/.local"));
}

// The launcher's own lines always reach standard error; the view model's
// states, questions and answers only when AW_LAUNCHER_LOG is not empty.
TEST_F(LauncherWindowTest, TheViewModelsLinesReachStandardErrorOnlyWhenAsked) {
    const std::vector<std::string> args = WindowStart(temp_ / "root");
    struct Row {
        std::map<std::string, std::string> Variables;
        bool Echoed;
    };
    for (const Row& row : {Row{{}, false}, Row{{{"AW_LAUNCHER_LOG", ""}}, false},
                           Row{{{"AW_LAUNCHER_LOG", "1"}}, true}}) {
        const Ended ended = RunUntilLogged(launcher_, args, "[Ready] ", row.Variables);
        SCOPED_TRACE(row.Echoed);
        EXPECT_EQ(ended.ExitCode, 0);
        ASSERT_FALSE(ended.Error.empty());
        EXPECT_EQ(ended.Error.front(), kStartLine);
        EXPECT_EQ(ended.Said("[Checking] Checking for updates"), row.Echoed);
        EXPECT_EQ(ended.Said("[Ready] "), row.Echoed);
    }
}

// A refused --url or --root: the reason is logged, and shown in a message
// box (in the Stone colours) that Ctrl+C closes; nothing is installed.
TEST_F(LauncherWindowTest, ABadUrlOrRootIsToldToThePlayerAndEndsWithOne) {
    const QRgb box_background = QColor::fromRgba(Stone::kBg).rgb();
    struct Row {
        std::vector<std::string> Args;
        std::string Reason, Shot;
    };
    for (const Row& row : {Row{{"--window", "--root", temp_ / "root", "--url", "nope"},
                               "--url nope: not an absolute http(s) URL",
                               "launcher-bad-url"},
                           Row{{"--window", "--root", "", "--url", "http://127.0.0.1:9/"},
                               "--root \"\": the install folder is empty",
                               "launcher-bad-root"}}) {
        SCOPED_TRACE(row.Shot);
        QImage screen;
        const Ended ended = RunUntilLogged(launcher_, row.Args, row.Reason, {}, [&] {
            screen = Screen();
            return !Bounds(screen, box_background).isEmpty();
        });
        EXPECT_EQ(ended.ExitCode, 1);
        EXPECT_EQ(ended.Error, (std::vector<std::string>{kStartLine, row.Reason}));
        window::Keep(screen.copy(Bounds(screen, box_background)), row.Shot);
    }
    EXPECT_FALSE(FileSystem::DirectoryExists(temp_ / "root"));
}

// On a screen of its own at a scale, the window opens wholly on the screen:
// at its own size (880 by 500) where that fits, otherwise as wide as the
// screen, centred. Sizes here are the screen's own pixels: 1280 by 800 at
// 150 % is 853 by 533 for the window, narrower than its 880.
TEST_F(LauncherWindowTest, OpensWhollyOnItsScreenAtAnyScale) {
    const std::vector<std::string> args = WindowStart(temp_ / "root");
    struct Row {
        QSize Screen;
        std::string Scale;
        QSize Window;
        std::string Shot;
    };
    for (const Row& row : {Row{{1280, 800}, "1", {880, 500}, "launcher-1280x800-at-100"},
                           Row{{1280, 800}, "1.5", {1280, 750}, "launcher-1280x800-at-150"},
                           Row{{1366, 768}, "1.25", {1100, 625}, "launcher-1366x768-at-125"}}) {
        SCOPED_TRACE(row.Shot);
        const XvfbServer display(row.Screen.width(), row.Screen.height());
        const window::XDisplay screen(display.Display());
        QRect window;
        QImage shown;
        QImage last;
        // Painted once two looks a moment apart agree.
        const auto painted = [&] {
            QTest::qWait(200);
            const std::vector<QRect> windows = screen.TopLevelWindows();
            last = std::exchange(shown, screen.Grab());
            window = windows.size() == 1 ? windows.front() : QRect();
            return !window.isEmpty() && shown == last;
        };
        const Ended ended = RunUntilLogged(
            launcher_, args, "[Ready] ",
            {{"DISPLAY", display.Display()}, {"QT_SCALE_FACTOR", row.Scale}}, painted);
        EXPECT_EQ(ended.ExitCode, 0);
        window::Keep(shown, row.Shot);
        EXPECT_TRUE(QRect(QPoint(0, 0), row.Screen).contains(window))
            << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
        // Sizes at a scale may round by a pixel.
        EXPECT_NEAR(window.width(), row.Window.width(), 1);
        EXPECT_NEAR(window.height(), row.Window.height(), 1);
        EXPECT_NEAR(window.left(), row.Screen.width() - 1 - window.right(), 2);
        EXPECT_NEAR(window.top(), row.Screen.height() - 1 - window.bottom(), 2);
    }
}

// Under a window manager (openbox), on a small screen at a large scale, the
// window opens with its frame wholly on the screen, or maximised where not
// even its content fits (1280 by 720 at 300 % is 427 device-independent
// pixels wide, less than the card and its margins): the title bar and its
// close button stay in reach, and a click on that button closes the window
// and ends the launcher. A refusal that names a long path opens at its
// start; the rest of it scrolls.
TEST_F(LauncherWindowTest, UnderAWindowManagerTheFrameAndItsCloseButtonStayOnTheScreen) {
    if (!FileSystem::FileExists(window::WindowManager::kOpenbox)) {
        GTEST_SKIP() << "no window manager to frame the window: " << window::WindowManager::kOpenbox
                     << " is missing (Debian's openbox)";
    }
    const std::vector<std::string> install = WindowStart(temp_ / "root");
    std::string refused = temp_ / "Spiele";
    for (const char* part :
         {"Ashfen Warden", "Fenland Library Reading Room", "Computers for Visitors",
          "Station 0123456789", "Players", "Saved Games and Downloads",
          "A Second Copy for the Weekend Tournament", "Finals"}) {
        refused += "/" + std::string(part);
    }
    FileSystem::CreateDirectories(refused + "/client/.git");
    const std::vector<std::string> refusal = {"--window", "--root", refused, "--url",
                                              server_->Url()};
    struct Row {
        QSize Screen;
        std::string Scale;
        const std::vector<std::string>& Args;
        std::string Logged;
        bool Maximised;
        std::string Shot;
    };
    for (const Row& row : {
             Row{{1280, 720}, "1", install, "[Ready] ", false, "framed-1280x720-at-100"},
             Row{{1280, 720}, "1.5", install, "[Ready] ", false, "framed-1280x720-at-150"},
             Row{{1280, 720}, "2", install, "[Ready] ", false, "framed-1280x720-at-200"},
             Row{{1280, 720}, "3", install, "[Ready] ", true, "framed-1280x720-at-300"},
             Row{{1366, 768}, "2", refusal, "[Refused] ", false, "framed-1366x768-at-200-refused"},
         }) {
        SCOPED_TRACE(row.Shot);
        const XvfbServer display(row.Screen.width(), row.Screen.height());
        const window::WindowManager manager(display.Display(), temp_ / "home");
        const window::XDisplay screen(display.Display());
        FileSystem::TryRemoveFile(LogPath(launcher_));
        ChildProcess launcher(Process::Start(launcher_.StartInfo(
            row.Args, {{"DISPLAY", display.Display()}, {"QT_SCALE_FACTOR", row.Scale}})));
        ASSERT_TRUE(WaitUntil([&] { return Logged(launcher_, row.Logged); }, 2min));
        QRect frame;
        QImage shown;
        QImage last;
        // Painted once two looks a moment apart agree.
        ASSERT_TRUE(window::WaitFor([&] {
            QTest::qWait(200);
            frame = screen.FramedWindow("Ashfen Warden");
            last = std::exchange(shown, screen.Grab());
            return !frame.isEmpty() && shown == last;
        }));
        window::Keep(shown, row.Shot);
        const QRect whole(QPoint(0, 0), row.Screen);
        EXPECT_TRUE(whole.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame == whole, row.Maximised);
        // Openbox's close button ends its title bar on the right.
        screen.Click(QPoint(frame.right() - 10, frame.top() + 10));
        const bool closed = launcher->WaitForExit({}, 1min);
        EXPECT_TRUE(closed) << "the close button did not close the window";
        if (!closed) {
            ::kill(launcher->Pid(), SIGINT);
            launcher->WaitForExit({}, 1min);
        }
        EXPECT_EQ(launcher->ExitCode(), 0);
    }
}

}  // namespace
}  // namespace aw::test
