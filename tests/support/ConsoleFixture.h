#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/FakeUpdateServer.h"
#include "support/FileText.h"
#include "support/LauncherFixture.h"
#include "support/ReleaseBuilder.h"
#include "support/SampleRelease.h"
#include "support/TestPrograms.h"
#include "updates/base/BuildSettings.h"
#include "updates/format/Format.h"
#include "updates/format/UpdatePlan.h"
#include "updates/install/Installer.h"
#include "updates/launch/ClientLauncher.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"
#include "updates/transport/Url.h"

namespace aw::test {

// The launcher copy of LauncherFixture against a fake update server that
// serves small releases: a client that is the fake client program (its report
// in AW_TEST_CLIENT_REPORT when set, its exit code AW_TEST_CLIENT_EXIT, 0
// when unset), and a few data files that change from the first release to
// the second.
class ConsoleFixture : public LauncherFixture {
protected:
    static constexpr std::string_view kV1 = kSampleV1;
    static constexpr std::string_view kV2 = kSampleV2;

    // Release 1 or 2 of the client. The second changes some bytes of the
    // world (a patch), drops the intro and adds notes.
    static ReleaseInput Release(int number) {
        return SampleRelease(number, ReadText(TestPrograms::kFakeClient));
    }

    // The client program's file name on this platform.
    static std::string ClientName() {
        return ClientLauncher::ExecutableName(BuildSettings::Platform);
    }

    // Builds `builder`'s tree for this build's platform into "server" (in
    // place of what was there) and serves it.
    void Publish(ReleaseBuilder builder) {
        const std::string folder = temp_ / "server";
        FileSystem::RemoveTree(folder);
        builder.Platforms = {std::string(BuildSettings::Platform)};
        tree_.emplace(builder.Build(folder));
        if (!server_) {
            server_.emplace(folder);
        }
    }

    // Publishes releases 1 to `count`.
    void Publish(int count) {
        ReleaseBuilder builder;
        for (int number = 1; number <= count; ++number) {
            builder.Releases.push_back(Release(number));
        }
        Publish(builder);
    }

    // The seconds for which a run watches the client it starts. The watch
    // ends as soon as the client does, so a long one costs nothing, and a
    // crash falls inside it even on a loaded machine.
    static constexpr std::string_view kWatchSeconds = "30";

    // Runs the launcher on root_ against the server with a watch of
    // kWatchSeconds, `args` after those.
    LauncherResult Run(const std::vector<std::string>& args,
                       std::map<std::string, std::string> variables = {}) const {
        return launcher_.Run(Arguments(args), std::move(variables));
    }

    // How to start such a run.
    ProcessStartInfo StartInfo(const std::vector<std::string>& args) const {
        return launcher_.StartInfo(Arguments(args));
    }

    // The plan that a check of the client folder gives now, made on a copy of
    // the folder so that the folder stays as it is.
    UpdatePlan PlanNow() const {
        const std::string copy = temp_ / "plan";
        FileSystem::RemoveTree(copy);
        if (FileSystem::DirectoryExists(client_)) {
            std::filesystem::copy(client_, copy, std::filesystem::copy_options::recursive);
        }
        Installer installer(std::make_shared<HttpSource>(*Url::Parse(server_->Url())),
                            std::string(BuildSettings::Platform));
        UpdatePlan plan = installer.CheckAsync(copy, {});
        FileSystem::RemoveTree(copy);
        return plan;
    }

    // The server path of the object of `path` in `version`.
    std::string ObjectOf(std::string_view version, std::string_view path) const {
        return Format::ObjectPath(tree_->Entry(version, path).Sha256);
    }

    std::optional<ReleaseTree> tree_;
    std::optional<FakeUpdateServer> server_;

private:
    std::vector<std::string> Arguments(const std::vector<std::string>& args) const {
        std::vector<std::string> all = {"--root",       root_,     "--url",
                                        server_->Url(), "--watch", std::string(kWatchSeconds)};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

}  // namespace aw::test
