// The launcher's window on a virtual X display (Xvfb):
// - the time from the start of the process to its first painted frame,
//   against a bare Qt window with one label on the same display, in the same
//   run, taking turns;
// - the launcher's peak memory while it installs a release of 2,000 files,
//   1 GiB in all, through the window from the fake update server.
// Both programs carry a hook that reports their first frame and their peak
// memory from inside (window/FrameReport.cpp).

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "support/FakeUpdateServer.h"
#include "support/FileText.h"
#include "support/ProcessProbe.h"
#include "support/ReleaseBuilder.h"
#include "support/TempDir.h"
#include "support/XvfbServer.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/Process.h"

namespace aw::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 9;
constexpr double kFrameGoal = 1.3;
constexpr double kPeakGoalMiB = 160;
constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = (std::size_t{1} << 30) / kFiles;

long long MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Starts `program` with `args` and gives the time to its first frame.
Seconds FirstFrame(const std::string& program, const std::vector<std::string>& args,
                   const std::string& report) {
    FileSystem::TryRemoveFile(report);
    ProcessStartInfo info;
    info.Executable = program;
    info.Arguments = args;
    info.CaptureOutput = true;
    info.CaptureLimit = 4096;
    info.Variables = {{"AW_BENCH_FRAME_REPORT", report}, {"AW_BENCH_EXIT_AT_FRAME", "1"}};
    const long long started = MonotonicNow();
    Process process = Process::Start(info);
    if (!process.WaitForExit({}, std::chrono::minutes(1)) || process.ExitCode() != 0) {
        throw std::runtime_error(program + " did not show its first frame");
    }
    const long long frame = std::stoll(test::ReadText(report));
    return Seconds(static_cast<double>(frame - started) / 1e9);
}

void StartTime(const test::TempDir& temp) {
    // The launcher's own folder, with its launcher.log and settings.
    const std::string launcher = temp / "launcher/ashfenwarden-launcher";
    test::CopyProgram(AW_BENCH_LAUNCHER, launcher);
    const std::vector<std::string> args = {"--window", "--root", temp / "root", "--url",
                                           "http://127.0.0.1:9/updates/"};
    Seconds ours = Seconds::max();
    Seconds bare = Seconds::max();
    for (int run = 0; run < kRuns; ++run) {
        // Taking turns, so that neither gains from the other's warm caches.
        bare = std::min(bare, FirstFrame(AW_BENCH_BARE_WINDOW, {}, temp / "frame"));
        ours = std::min(ours, FirstFrame(launcher, args, temp / "frame"));
    }
    ReportRatio("first frame: launcher window vs a bare Qt window", ours, bare, kFrameGoal);
}

bool Logged(const std::string& log, const std::string& wanted) {
    return FileSystem::FileExists(log) && test::ReadText(log).find(wanted) != std::string::npos;
}

void InstallMemory(const test::TempDir& temp) {
    test::ReleaseBuilder{
        .Releases = {{.Version = "2024.5.17.1", .Files = CompressibleRelease(kFiles, kFileSize)}}}
        .Build(temp / "server");
    const test::FakeUpdateServer server(temp / "server");
    const std::string launcher = temp / "installer/ashfenwarden-launcher";
    test::CopyProgram(AW_BENCH_LAUNCHER, launcher);
    ProcessStartInfo info;
    info.Executable = launcher;
    info.Arguments = {"--window", "--root", temp / "install-root", "--url", server.Url()};
    info.Variables = {{"AW_BENCH_MEMORY_REPORT", temp / "peak"}};
    Process process = Process::Start(info);
    const std::string log = temp / "installer/launcher.log";
    if (!test::WaitUntil([&] { return Logged(log, "[Ready] Installed "); }, 10min)) {
        process.KillTree();
        throw std::runtime_error("the window did not install the release");
    }
    ::kill(process.Pid(), SIGINT);
    if (!process.WaitForExit({}, std::chrono::minutes(1)) || process.ExitCode() != 0) {
        throw std::runtime_error("the launcher did not end with 0");
    }
    const double peak_mib =
        static_cast<double>(std::stoll(test::ReadText(temp / "peak"))) / (1024 * 1024);
    std::printf("%-48s peak memory %.1f MiB  goal < %.0f MiB  %s\n",
                "1 GiB install through the window", peak_mib, kPeakGoalMiB,
                peak_mib < kPeakGoalMiB ? "met" : "MISSED");
    std::fflush(stdout);
}

}  // namespace
}  // namespace aw::bench

int main() {
    try {
        const aw::test::XvfbServer display(1280, 800);
        ::setenv("DISPLAY", display.Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        const aw::test::TempDir temp;
        aw::bench::StartTime(temp);
        aw::bench::InstallMemory(temp);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "WindowBench: %s\n", error.what());
        return 1;
    }
}
