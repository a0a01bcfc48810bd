#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <string>
#include <vector>

#include "WindowTesting.h"
#include "app/window/MainWindow.h"
#include "core/FakeLauncherBackend.h"
#include "core/LauncherViewModel.h"
#include "core/ManualDispatcher.h"
#include "support/TempDir.h"

namespace aw::test::window {

inline constexpr const char* kV1 = "2025.6.1.1";
inline constexpr const char* kV2 = "2025.6.2.1";

// The main window over a view model whose fake backend holds release 1 and
// finds it up to date, with the view model's log lines recorded. The flows
// run when the test runs the dispatcher.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        backend_.Checks = {[this] { return UpToDate(); }};
        model_.Log.Subscribe([this](std::string_view line) { log_.emplace_back(line); });
    }

    ~WindowTest() override {
        window_.close();
        dispatcher_.RunUntilIdle();
    }

    // Shows the window and lets the start flow that its first frame starts
    // run.
    void Open() {
        window_.show();
        ASSERT_TRUE(WaitFor([this] {
            dispatcher_.RunUntilIdle();
            return model_.Status() != "Starting";
        }));
        dispatcher_.RunUntilIdle();
        QApplication::processEvents();
    }

    // Lets Qt lay out and paint what changed.
    static void Settle() {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    template <class Object>
    Object& Get(const char* name) const {
        return Find<Object>(window_, QString::fromLatin1(name));
    }

    UpdatePlan UpToDate() const {
        UpdatePlan plan;
        plan.Installed = Installer::ReadInstalled(client_);
        plan.Channel.Version = kV1;
        plan.UpToDate = true;
        return plan;
    }

    // The plan to release 2, 1,000 bytes to download.
    UpdatePlan Update() const {
        UpdatePlan plan;
        plan.Installed = Installer::ReadInstalled(client_);
        plan.Channel.Version = kV2;
        plan.DownloadBytes = 1000;
        return plan;
    }

    test::TempDir temp_;
    std::string root_ = temp_ / "root";
    std::string client_ = root_ + "/client";
    bool installed_ = (test::WriteInstalled(client_, kV1), true);
    ManualDispatcher dispatcher_;
    test::FakeLauncherBackend backend_{dispatcher_, root_};
    LauncherViewModel model_{backend_, dispatcher_};
    MainWindow window_{model_};
    std::vector<std::string> log_;
};

}  // namespace aw::test::window
