#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "support/FakeUpdateServer.h"
#include "support/FolderSnapshot.h"
#include "support/ReleaseBuilder.h"
#include "support/TempDir.h"
#include "support/TestSigner.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"
#include "updates/transport/Url.h"

namespace aw::test {

inline constexpr const char* kV1 = "2024.5.17.1";
inline constexpr const char* kV2 = "2024.5.18.1";
inline constexpr const char* kV3 = "2024.5.19.1";

// A source for the fake server that never waits between attempts.
inline std::shared_ptr<HttpSource> SourceFor(const FakeUpdateServer& server) {
    HttpSourceSettings settings;
    settings.Pause = [](std::chrono::steady_clock::duration, const std::stop_token&) {
        return true;
    };
    return std::make_shared<HttpSource>(*Url::Parse(server.Url()), settings);
}

// A release tree on a fake server, a client folder, and an Installer for
// "linux-x64" that trusts the development key and records its log.
class InstallerTest : public ::testing::Test {
protected:
    // Builds the tree in a folder of its own and serves it; a new installer
    // reads from it.
    const ReleaseTree& Serve(const ReleaseBuilder& builder) {
        server_.reset();
        tree_.emplace(builder.Build(temp_ / ("server-" + std::to_string(++trees_))));
        server_ = std::make_unique<FakeUpdateServer>(tree_->Folder());
        installer_ = MakeInstaller(SourceFor(*server_));
        return *tree_;
    }

    std::unique_ptr<Installer> MakeInstaller(std::shared_ptr<IReleaseSource> source,
                                             InstallerOptions options = {}) {
        return std::make_unique<Installer>(
            std::move(source), platform_, TestSigner::Development().Keys(),
            [this](std::string_view line) { log_.emplace_back(line); }, 8, options);
    }

    UpdatePlan Check() { return installer_->CheckAsync(client_, std::stop_token()); }

    TempDir temp_;
    const std::string client_ = temp_ / "client";
    std::string platform_ = "linux-x64";  // of the installers made from here on
    int trees_ = 0;
    std::optional<ReleaseTree> tree_;
    std::unique_ptr<FakeUpdateServer> server_;
    std::unique_ptr<Installer> installer_;
    std::vector<std::string> log_;
};

}  // namespace aw::test
