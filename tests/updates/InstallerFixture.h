#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "support/FakeUpdateServer.h"
#include "support/ReleaseBuilder.h"
#include "support/TempDir.h"
#include "support/TestSigner.h"
#include "updates/FileSystem.h"
#include "updates/HttpSource.h"
#include "updates/Installer.h"
#include "updates/Url.h"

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

// Every entry under `folder` with what it holds: a file's content, a link's
// "-> target", a folder's "<folder>". Keyed by the '/'-separated path.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    if (!fs::exists(folder)) {
        return entries;
    }
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
        const std::string path = item.path().lexically_relative(folder).generic_string();
        if (item.is_symlink()) {
            entries[path] = "-> " + fs::read_symlink(item.path()).string();
        } else if (item.is_directory()) {
            entries[path] = "<folder>";
        } else {
            entries[path] = std::string(AsText(FileSystem::ReadAllBytes(item.path())));
        }
    }
    return entries;
}

// A release tree on a fake server, a client folder, and an Installer for
// "linux-x64" that trusts the development key and records its log.
class InstallerTest : public ::testing::Test {
protected:
    // Builds the tree and serves it; the installer reads from it.
    const ReleaseTree& Serve(const ReleaseBuilder& builder) {
        tree_.emplace(builder.Build(temp_ / "server"));
        server_ = std::make_unique<FakeUpdateServer>(tree_->Folder());
        installer_ = MakeInstaller(SourceFor(*server_));
        return *tree_;
    }

    std::unique_ptr<Installer> MakeInstaller(std::shared_ptr<IReleaseSource> source,
                                             InstallerOptions options = {}) {
        return std::make_unique<Installer>(
            std::move(source), "linux-x64", TestSigner::Development().Keys(),
            [this](std::string_view line) { log_.emplace_back(line); }, 8, options);
    }

    UpdatePlan Check() { return installer_->CheckAsync(client_, std::stop_token()); }

    TempDir temp_;
    const std::string client_ = temp_ / "client";
    std::optional<ReleaseTree> tree_;
    std::unique_ptr<FakeUpdateServer> server_;
    std::unique_ptr<Installer> installer_;
    std::vector<std::string> log_;
};

}  // namespace aw::test
