// The window on a real X display, in this process, over the real backend and
// engine against a fake update server and the fake client: what a player
// sees and clicks, from a fresh install to a rollback, and closing the
// window in the middle of a download.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <set>

#include "WindowTesting.h"
#include "app/window/App.h"
#include "app/window/QtDispatcher.h"
#include "core/InstallerBackend.h"
#include "core/LauncherViewModel.h"
#include "support/FakeUpdateServer.h"
#include "support/FileText.h"
#include "support/ReleaseBuilder.h"
#include "support/SampleData.h"
#include "support/ScopedVariable.h"
#include "support/SlowServer.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "support/TestSigner.h"
#include "updates/install/FolderLock.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"

namespace aw::test::window {
namespace {

using namespace std::chrono_literals;

constexpr const char* kV1 = "2025.6.1.1";
constexpr const char* kV2 = "2025.6.2.1";

// Release 1 or 2: the fake client and a world of 3 MB that the second
// release changes in one place.
ReleaseInput Release(int number) {
    ReleaseInput release{.Version = number == 1 ? kV1 : kV2};
    std::string world(AsText(RandomBytes(3 * 1024 * 1024)));
    if (number == 2) {
        world.replace(100000, 8, "changed!");
        release.Notes = "## The warden\n- arrives\n";
    }
    release.Files["data/world.pak"] = world;
    release.Files["ashfenwarden"] = ReadText(TestPrograms::kFakeClient);
    release.Exec = {"ashfenwarden"};
    return release;
}

// The launcher's window with the view model over the installer backend.
class WindowEndToEndTest : public ::testing::Test {
protected:
    ~WindowEndToEndTest() override {
        app_.Window().close();
        EXPECT_TRUE(WaitFor([this] { return dispatcher_.IsIdle(); }));
    }

    // Publishes releases 1 to `releases`, sent slowly.
    void Publish(int releases) {
        ReleaseBuilder builder;
        for (int number = 1; number <= releases; ++number) {
            builder.Releases.push_back(Release(number));
        }
        FileSystem::RemoveTree(server_folder_);
        builder.Build(server_folder_);
        server_.ClearFaults();
        SlowDown(server_, server_folder_, 16384, 10ms);
    }

    template <class Object>
    Object& Get(const char* name) {
        return Find<Object>(app_.Window(), QString::fromLatin1(name));
    }

    QString Status() { return Get<QLabel>("status").text(); }

    // Waits until the download's overall bar has shown two values between
    // 0 and 100.
    bool DownloadMoves() {
        std::set<int> seen;
        return WaitFor([this, &seen] {
            const int value = Get<QProgressBar>("overall").value();
            if (Get<QWidget>("progress").isVisible() && value > 0 && value < 100) {
                seen.insert(value);
            }
            return seen.size() >= 2;
        });
    }

    static LauncherOptions Options() {
        LauncherOptions options;
        options.Watch = 20s;
        return options;
    }

    TempDir temp_;
    std::string server_folder_ = temp_ / "server";
    bool created_ = (FileSystem::CreateDirectories(server_folder_), true);
    FakeUpdateServer server_{server_folder_};
    std::string root_ = temp_ / "root";
    std::string client_ = root_ + "/client";
    ScopedVariable exit_code_{"AW_TEST_CLIENT_EXIT", "0"};
    QtDispatcher dispatcher_;
    InstallerBackend backend_{dispatcher_,
                              std::make_shared<HttpSource>(*Url::Parse(server_.Url())),
                              "linux-x64",
                              "1.0.5",
                              root_,
                              std::nullopt,
                              {"--window"},
                              {},
                              TestSigner::Development().Keys()};
    LauncherViewModel model_{backend_, dispatcher_, Options()};
    App app_{model_, dispatcher_};
};

TEST_F(WindowEndToEndTest, InstallPlayUpdateCrashAndRollBack) {
    Publish(1);
    app_.Window().show();
    ASSERT_TRUE(DownloadMoves());
    Shot(app_.Window(), "e2e-1-downloading");
    ASSERT_TRUE(WaitFor([this] { return Get<QPushButton>("Play").isEnabled(); }));
    EXPECT_EQ(Status(), "Installed 2025.6.1.1");
    EXPECT_FALSE(Get<QWidget>("progress").isVisible());
    EXPECT_EQ(Get<QLabel>("versionText").text(), kV1);
    Shot(app_.Window(), "e2e-2-installed");

    // The fake client ends at once with 0.
    QTest::mouseClick(&Get<QPushButton>("Play"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Status() == "Ashfen Warden closed"; }));
    Shot(app_.Window(), "e2e-3-played");

    Publish(2);
    model_.Observe(model_.StartAsync());
    ASSERT_TRUE(WaitFor([this] { return Status() == "Updated to 2025.6.2.1"; }));
    EXPECT_EQ(Get<QLabel>("versionText").text(), kV2);

    // It crashes right after the update; the player rolls back by a click.
    {
        const ScopedVariable crash("AW_TEST_CLIENT_EXIT", "3");
        QTest::mouseClick(&Get<QPushButton>("Play"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([this] { return Get<QWidget>("question").isVisible(); }));
    }
    EXPECT_EQ(Status(), "Ashfen Warden closed unexpectedly");
    Shot(app_.Window(), "e2e-4-crashed");
    QTest::mouseClick(&Get<QPushButton>("answer-rollback"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] {
        return Get<QLabel>("versionText").text() == kV1 && Status() == "Ashfen Warden closed";
    }));
    EXPECT_FALSE(Get<QWidget>("question").isVisible());
    Shot(app_.Window(), "e2e-5-rolled-back");
}

// Closing the window in the middle of a download ends the run once the
// download has stopped: the folder is unlocked, and the next start goes on
// from the bytes already there.
TEST_F(WindowEndToEndTest, ClosingDuringADownloadLeavesTheFolderResumable) {
    Publish(1);
    QTimer watch;
    bool closed = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!closed && Get<QProgressBar>("overall").value() > 0) {
            closed = true;
            Shot(app_.Window(), "e2e-closing-during-download");
            app_.Window().close();
        }
    });
    watch.start(10);
    EXPECT_EQ(app_.Run(), 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(dispatcher_.IsIdle());
    EXPECT_FALSE(Installer::ReadInstalled(client_));
    EXPECT_TRUE(FileSystem::DirectoryExists(Installer::StagingRoot(client_)));
    EXPECT_NO_THROW(FolderLock::Take(client_));

    server_.ClearRequests();
    server_.ClearFaults();
    LauncherViewModel again(backend_, dispatcher_, Options());
    Task<void> start = again.StartAsync();
    ASSERT_TRUE(WaitFor([&] { return start.IsDone(); }));
    start.Result();
    EXPECT_EQ(again.Status(), "Installed 2025.6.1.1");
    bool resumed = false;
    for (const FakeRequest& request : server_.Requests()) {
        resumed = resumed || (!request.Range.empty() && !request.Range.starts_with("bytes=0-"));
    }
    EXPECT_TRUE(resumed);
}

}  // namespace
}  // namespace aw::test::window
