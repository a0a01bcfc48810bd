// A fresh install of a release of 2,000 compressible files, 1 GiB in all,
// downloaded and staged over loopback from the fake update server, against
// reference pipelines on the same server trees in the same run:
//   as objects: curl --parallel --parallel-max 8, then zstd -d and sha256sum;
//   as one pack: curl, then zstd -d | tar -x.
// Ours runs in a child process that does only the check and the download, so
// that its peak memory is the download's own.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "support/FakeUpdateServer.h"
#include "support/ReleaseBuilder.h"
#include "support/TempDir.h"
#include "support/TestSigner.h"
#include "updates/base/Decimal.h"
#include "updates/format/Format.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"

namespace aw::bench {
namespace {

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = (std::size_t{1} << 30) / kFiles;
constexpr int kParallel = 8;
constexpr int kRuns = 3;
constexpr double kPeakGoalMiB = 128;
constexpr const char* kVersion = "2024.5.17.1";

// The child's side: the check and the download of the fresh folder, nothing
// else; its peak memory goes to `report`.
int DownloadInChild(const std::string& url, const std::string& client, const std::string& report) {
    Installer installer(std::make_shared<HttpSource>(*Url::Parse(url)), "linux-x64",
                        test::TestSigner::Development().Keys(), {}, kParallel);
    const UpdatePlan plan = installer.CheckAsync(client, {});
    installer.DownloadAsync(client, plan, {}, {});
    const std::string staged = FileSystem::Join(
        FileSystem::Join(Installer::StagingRoot(client), plan.Channel.Version), "files");
    for (const auto& [path, entry] : plan.ToFetch) {
        if (FileSystem::FileLength(FileSystem::Join(staged, path)) != entry.Size) {
            std::fprintf(stderr, "%s was not staged\n", path.c_str());
            return 1;
        }
    }
    WritePeakMemory(report);
    return 0;
}

// The best of kRuns timings of `work`, each after `prepare` and after the
// data of earlier runs has gone to the disk, so that no run pays for the
// write-back of another.
Seconds BestAfterSync(const std::function<void()>& prepare, const std::function<void()>& work) {
    Seconds best = Seconds::max();
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        ::sync();
        best = std::min(best, BestOf(1, work));
    }
    return best;
}

// Times our download of the tree served by `server` into fresh folders.
Seconds Ours(const test::FakeUpdateServer& server, const std::string& client, long long& peak) {
    return BestAfterSync([&] { FileSystem::RemoveTree(client); },
                         [&] {
                             const ChildRun run = RunSelfMeasured(
                                 {"--download", server.Url(), client}, client + ".peak");
                             peak = std::max(peak, run.PeakBytes);
                         });
}

void ReportPeak(const std::string& name, long long peak) {
    const double peak_mib = static_cast<double>(peak) / (1024 * 1024);
    std::printf("%-48s peak memory %.1f MiB  goal < %.0f MiB  %s\n", name.c_str(), peak_mib,
                kPeakGoalMiB, peak_mib < kPeakGoalMiB ? "met" : "MISSED");
    std::fflush(stdout);
}

// A curl config file that fetches every object of the release into `folder`
// as <n>.zst.
std::string CurlConfig(const test::FakeUpdateServer& server, const Manifest& manifest,
                       const std::string& config, const std::string& folder) {
    std::ofstream out(config);
    int index = 0;
    for (const auto& [path, entry] : *manifest.Files) {
        out << "url = \"" << server.Url() << Format::ObjectPath(entry.Sha256) << "\"\n"
            << "output = \"" << FileSystem::Join(folder, Decimal(index++) + ".zst") << "\"\n";
    }
    return config;
}

void Objects(const std::map<std::string, std::string>& files, const test::TempDir& temp) {
    const test::ReleaseTree tree =
        test::ReleaseBuilder{.Releases = {{.Version = kVersion, .Files = files}}}.Build(
            temp / "objects-server");
    const test::FakeUpdateServer server(tree.Folder());
    long long peak = 0;
    const Seconds ours = Ours(server, temp / "objects-client", peak);
    FileSystem::RemoveTree(temp / "objects-client");

    const std::string folder = temp / "objects-reference";
    const std::string config =
        CurlConfig(server, tree.ManifestOf(kVersion), temp / "objects.curl", folder);
    const Seconds reference = BestAfterSync(
        [&] {
            FileSystem::RemoveTree(folder);
            FileSystem::CreateDirectories(folder);
        },
        [&] {
            TimeCommand("curl -s --no-progress-meter --parallel --parallel-max " +
                        Decimal(kParallel) + " -K '" + config + "' && cd '" + folder +
                        "' && zstd -d -q --rm *.zst && sha256sum * >/dev/null");
        });
    FileSystem::RemoveTree(folder);
    ReportRatio("Download 2,000 objects (1 GiB) vs curl+zstd+sha256sum", ours, reference, 1.2);
    ReportPeak("Download 2,000 objects (1 GiB)", peak);
}

void OnePack(const std::map<std::string, std::string>& files, const test::TempDir& temp) {
    const test::ReleaseTree tree = test::ReleaseBuilder{
        .Releases = {{.Version = kVersion, .Files = files}},
        .Packs = {.Count = 1}}.Build(temp / "pack-server");
    const test::FakeUpdateServer server(tree.Folder());
    long long peak = 0;
    const Seconds ours = Ours(server, temp / "pack-client", peak);
    FileSystem::RemoveTree(temp / "pack-client");

    const std::string folder = temp / "pack-reference";
    const std::string pack = temp / "reference.pack";
    const std::string url =
        server.Url() + Format::PackPath(tree.ManifestOf(kVersion).Packs->at(0).Sha256);
    const Seconds reference = BestAfterSync(
        [&] {
            FileSystem::RemoveTree(folder);
            FileSystem::RemoveFile(pack);
            FileSystem::CreateDirectories(folder);
        },
        [&] {
            TimeCommand("curl -s -o '" + pack + "' '" + url + "' && zstd -d -q -c '" + pack +
                        "' | tar -x -C '" + folder + "'");
        });
    FileSystem::RemoveTree(folder);
    FileSystem::RemoveFile(pack);
    ReportRatio("Download one pack (1 GiB) vs curl, zstd -d | tar -x", ours, reference, 1.2);
    ReportPeak("Download one pack (1 GiB)", peak);
}

int RunBenchmarks() {
    const test::TempDir temp;
    const auto files = CompressibleRelease(kFiles, kFileSize);
    std::printf("%d files of %zu bytes\n", kFiles, kFileSize);
    Objects(files, temp);
    OnePack(files, temp);
    return 0;
}

}  // namespace
}  // namespace aw::bench

int main(int argc, char** argv) {
    try {
        if (argc == 5 && std::string(argv[1]) == "--download") {
            return aw::bench::DownloadInChild(argv[2], argv[3], argv[4]);
        }
        return aw::bench::RunBenchmarks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "DownloadBench: %s\n", error.what());
        return 1;
    }
}
