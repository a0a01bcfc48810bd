// A fresh install of a release of 2,000 compressible files, 1 GiB in all,
// over loopback from the fake update server: the window's start flow (the
// view model over the installer backend, its dispatcher pumped like a UI
// thread that calls Tick every 200 ms) against the same check, download and
// apply through the Installer alone, in the same run. Also prints the UI
// thread's busiest 200 ms slice during the flow.

#include <time.h>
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
constexpr int kRuns = 5;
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

// The CPU time this thread has used so far.
Seconds ThreadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return Seconds(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
}

// How long the UI thread was busy within its busiest 200 ms slice: by the
// wall clock (which also counts the time the system gave its core to the
// download's and the fake server's threads meanwhile) and in its own CPU
// time.
struct Busiest {
    Seconds Wall{0};
    Seconds Cpu{0};
};

// The start flow with the dispatcher pumped on this thread like a UI thread:
// queued work as it comes, and Tick every 200 ms.
Busiest ThroughTheViewModel(const test::FakeUpdateServer& server, const std::string& root) {
    ManualDispatcher dispatcher;
    InstallerBackend backend(dispatcher, Source(server), "linux-x64", "1.0.5", root, std::nullopt,
                             {}, {}, test::TestSigner::Development().Keys());
    LauncherViewModel model(backend, dispatcher);
    // A window's bindings would read each notified property.
    std::size_t notified = 0;
    model.PropertyChanged.Subscribe([&](std::string_view) { ++notified; });

    Busiest busiest;
    Busiest busy;
    auto slice_end = Clock::now() + kTick;
    const auto timed = [&](auto&& work) {
        const auto start = Clock::now();
        const Seconds cpu_start = ThreadTime();
        work();
        busy.Wall += Clock::now() - start;
        busy.Cpu += ThreadTime() - cpu_start;
    };
    const auto end_slice = [&] {
        busiest.Wall = std::max(busiest.Wall, busy.Wall);
        busiest.Cpu = std::max(busiest.Cpu, busy.Cpu);
        busy = Busiest();
    };
    Task<void> flow = model.StartAsync();
    while (!flow.IsDone()) {
        dispatcher.WaitForWork(slice_end);
        timed([&] { dispatcher.RunQueued(); });
        if (Clock::now() >= slice_end) {
            timed([&] { model.Tick(); });
            end_slice();
            slice_end += kTick;
        }
    }
    end_slice();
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

    // The best of kRuns each, taken in turns and in alternating order, so
    // that neither gets the quieter moments of the machine alone. The busiest slice is the worst
    // of every run.
    Seconds engine = Seconds::max();
    Seconds flow = Seconds::max();
    Busiest busiest;
    const auto time_engine = [&] {
        engine = std::min(engine, Fresh(root, [&] { EngineAlone(server, root); }));
    };
    const auto time_flow = [&] {
        flow = std::min(flow, Fresh(root, [&] {
                            const Busiest run = ThroughTheViewModel(server, root);
                            busiest.Wall = std::max(busiest.Wall, run.Wall);
                            busiest.Cpu = std::max(busiest.Cpu, run.Cpu);
                        }));
    };
    for (int round = 0; round < kRuns; ++round) {
        if (round % 2 == 0) {
            time_engine();
            time_flow();
        } else {
            time_flow();
            time_engine();
        }
    }
    FileSystem::RemoveTree(root);
    ReportRatio("Start flow, 2,000 objects (1 GiB) vs Installer alone", flow, engine, kRatioGoal);
    const double wall_ms = busiest.Wall.count() * 1000;
    const double cpu_ms = busiest.Cpu.count() * 1000;
    std::printf(
        "%-48s busiest 200 ms slice %.1f ms (its own CPU time %.1f ms)  goal < %.0f ms  "
        "%s\n",
        "Start flow, UI thread", wall_ms, cpu_ms, kSliceGoalMs,
        wall_ms < kSliceGoalMs ? "met" : "MISSED");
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
