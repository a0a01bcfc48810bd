// A fresh install of a release of 2,000 compressible files, 1 GiB in all,
// over loopback from the fake update server: the window's start flow (the
// view model over the installer backend, its dispatcher pumped like a UI
// thread that calls Tick every 200 ms) against the same check, download and
// apply through the Installer alone, in the same run. Also prints the UI
// thread's busiest 200 ms slice during the flow.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "core/InstallerBackend.h"
#include "core/LauncherViewModel.h"
#include "core/ManualDispatcher.h"
#include "support/FakeUpdateServer.h"
#include "support/ReleaseBuilder.h"
#include "support/TempDir.h"
#include "support/TestSigner.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"

namespace aw::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = (std::size_t{1} << 30) / kFiles;
constexpr int kRuns = 3;
constexpr auto kTick = std::chrono::milliseconds(200);
constexpr double kRatioGoal = 1.05;
constexpr double kSliceGoalMs = 20;
constexpr const char* kVersion = "2024.5.17.1";

std::shared_ptr<IReleaseSource> Source(const test::FakeUpdateServer& server) {
    return std::make_shared<HttpSource>(*Url::Parse(server.Url()));
}

// The check, the download and the apply that the start flow runs, through
// the Installer alone.
void EngineAlone(const test::FakeUpdateServer& server, const std::string& root) {
    Installer installer(Source(server), "linux-x64", test::TestSigner::Development().Keys());
    const std::string client = FileSystem::Join(root, "client");
    const UpdatePlan plan = installer.CheckAsync(client, {});
    installer.DownloadAsync(client, plan, {}, {});
    installer.Apply(client, plan);
}

// The start flow with the dispatcher pumped on this thread like a UI thread:
// queued work as it comes, and Tick every 200 ms. Returns the longest time
// the thread was busy within one 200 ms slice.
Seconds ThroughTheViewModel(const test::FakeUpdateServer& server, const std::string& root) {
    ManualDispatcher dispatcher;
    InstallerBackend backend(dispatcher, Source(server), "linux-x64", "1.0.5", root, std::nullopt,
                             {}, {}, test::TestSigner::Development().Keys());
    LauncherViewModel model(backend, dispatcher);
    // A window's bindings would read each notified property.
    std::size_t notified = 0;
    model.PropertyChanged.Subscribe([&](std::string_view) { ++notified; });

    Seconds busiest{0};
    Seconds busy{0};
    auto slice_end = Clock::now() + kTick;
    const auto timed = [&](auto&& work) {
        const auto start = Clock::now();
        work();
        busy += Clock::now() - start;
    };
    Task<void> flow = model.StartAsync();
    while (!flow.IsDone()) {
        dispatcher.WaitForWork(slice_end);
        timed([&] { dispatcher.RunQueued(); });
        if (Clock::now() >= slice_end) {
            timed([&] { model.Tick(); });
            busiest = std::max(busiest, busy);
            busy = Seconds{0};
            slice_end += kTick;
        }
    }
    busiest = std::max(busiest, busy);
    flow.Result();
    if (model.Status() != std::string("Installed ") + kVersion || notified == 0) {
        throw std::runtime_error("the start flow ended with \"" + model.Status() + "\"");
    }
    return busiest;
}

// The time of `work` on a fresh install folder, after the data of earlier
// runs has gone to the disk.
Seconds Fresh(const std::string& root, const std::function<void()>& work) {
    FileSystem::RemoveTree(root);
    ::sync();
    return BestOf(1, work);
}

int RunBenchmarks() {
    const test::TempDir temp;
    std::printf("%d files of %zu bytes\n", kFiles, kFileSize);
    const test::ReleaseTree tree =
        test::ReleaseBuilder{
            .Releases = {{.Version = kVersion, .Files = CompressibleRelease(kFiles, kFileSize)}}}
            .Build(temp / "server");
    const test::FakeUpdateServer server(tree.Folder());
    const std::string root = temp / "root";

    // The best of kRuns each, taken in turns, so that neither gets the
    // quieter moments of the machine alone. The busiest slice is the worst
    // of every run.
    Seconds engine = Seconds::max();
    Seconds flow = Seconds::max();
    Seconds busiest{0};
    for (int round = 0; round < kRuns; ++round) {
        engine = std::min(engine, Fresh(root, [&] { EngineAlone(server, root); }));
        flow = std::min(flow, Fresh(root, [&] {
                            busiest = std::max(busiest, ThroughTheViewModel(server, root));
                        }));
    }
    FileSystem::RemoveTree(root);
    ReportRatio("Start flow, 2,000 objects (1 GiB) vs Installer alone", flow, engine, kRatioGoal);
    const double busiest_ms = busiest.count() * 1000;
    std::printf("%-48s busiest 200 ms slice %.1f ms  goal < %.0f ms  %s\n", "Start flow, UI thread",
                busiest_ms, kSliceGoalMs, busiest_ms < kSliceGoalMs ? "met" : "MISSED");
    std::fflush(stdout);
    return 0;
}

}  // namespace
}  // namespace aw::bench

int main() {
    try {
        return aw::bench::RunBenchmarks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "StartFlowBench: %s\n", error.what());
        return 1;
    }
}
