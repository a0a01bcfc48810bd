// The update check of an installed folder of 100,000 small files against the
// full manifest of a release with the same files, served by the fake update
// server: channel, manifest fetch, decompression, parse, validation and the
// plan, which finds nothing to fetch. The reference is find listing every
// file's size in the same folder, the least that any check of lengths costs.
// Timed twice: in this process, warm, and as a player's start makes it, in a
// fresh process of its own, whose every allocation is new memory.

#include <cstdio>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "support/FakeUpdateServer.h"
#include "support/ReleaseBuilder.h"
#include "support/TempDir.h"
#include "support/TestSigner.h"
#include "updates/base/Decimal.h"
#include "updates/install/Installer.h"
#include "updates/transport/HttpSource.h"

namespace aw::bench {
namespace {

constexpr int kFiles = 100'000;
constexpr int kRuns = 7;

// Small files of different content, 100 to a folder.
std::map<std::string, std::string> SmallFiles() {
    std::map<std::string, std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        files.emplace(
            "data/pack_" + Decimal(i / 100) + "/asset_" + Decimal(i) + ".bin",
            "asset " + Decimal(i) + std::string(static_cast<std::size_t>(40 + i % 200), 'x'));
    }
    return files;
}

Installer MakeInstaller(const std::string& url) {
    return Installer(std::make_shared<HttpSource>(*Url::Parse(url)), "linux-x64",
                     test::TestSigner::Development().Keys());
}

// One check that must find all `count` files in place.
void CheckAll(Installer& installer, const std::string& client, std::size_t count) {
    const UpdatePlan plan = installer.CheckAsync(client, {});
    if (!plan.ToFetch.empty() || plan.UpToDate || plan.Files.size() != count) {
        throw std::runtime_error("the check should find every file in place");
    }
}

// The fresh process's side: one check, as at a player's start.
int CheckInChild(const std::string& url, const std::string& client) {
    Installer installer = MakeInstaller(url);
    CheckAll(installer, client, kFiles);
    return 0;
}

int RunBenchmark(const std::string& program_check) {
    const test::TempDir temp;
    const auto files = bench::SmallFiles();
    // Two releases with the same files and no delta: the check reads the full
    // manifest and compares every entry with the folder.
    const test::ReleaseTree tree =
        test::ReleaseBuilder{.Releases = {{.Version = "2024.5.17.1", .Files = files},
                                          {.Version = "2024.5.18.1", .Files = files}},
                             .Deltas = false}
            .Build(temp / "server");
    const std::string client = temp / "client";
    tree.Install(client, "2024.5.17.1");
    const test::FakeUpdateServer server(tree.Folder());
    Installer installer = MakeInstaller(server.Url());
    std::printf("%d files, manifest of %lld bytes compressed\n", bench::kFiles,
                static_cast<long long>(tree.Channel().Manifests.at("linux-x64").Size));

    const auto check = [&] { CheckAll(installer, client, files.size()); };
    const std::string find = "find '" + client + "' -type f -printf '%s\\n' >/dev/null";
    check();  // both start with a warm cache
    bench::TimeCommand(find);
    const bench::PairedTimings timings =
        bench::TimeAlternately(bench::kRuns, check, [&] { bench::TimeCommand(find); });
    bench::ReportMedianRatio("Installer.CheckAsync 100,000 files vs find -printf %s", timings, 1.5);
    const bench::PairedTimings fresh = bench::TimeAlternately(
        bench::kRuns,
        [&] {
            bench::RunSelf({program_check, server.Url(), client});
        },
        [&] { bench::TimeCommand(find); });
    bench::ReportMedianRatio(
        "Installer.CheckAsync 100,000 files in a fresh process vs find -printf %s", fresh, 1.5);
    return 0;
}

}  // namespace
}  // namespace aw::bench

int main(int argc, char** argv) {
    const std::string kCheck = "--check";
    try {
        if (argc == 4 && argv[1] == kCheck) {
            return aw::bench::CheckInChild(argv[2], argv[3]);
        }
        return aw::bench::RunBenchmark(kCheck);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "CheckBench: %s\n", error.what());
        return 1;
    }
}
