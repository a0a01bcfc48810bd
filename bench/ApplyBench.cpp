// The journaled apply of a staged release of 10,000 files into an empty client
// folder, against moving the same staged tree into place with mv, folder by
// folder, on the same file system. Apply also hashes every staged file before
// it moves anything and flushes the file system twice. Each run starts from a
// freshly staged tree that has reached the disk, as a finished download's has.

#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "support/TempDir.h"
#include "updates/base/Decimal.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"
#include "updates/transport/Url.h"
#include "updates/trust/PathRules.h"
#include "updates/trust/Sha256.h"

namespace aw::bench {
namespace {

constexpr int kFiles = 10'000;
constexpr int kRuns = 5;
constexpr const char* kVersion = "2024.5.17.1";

// Files of 200 to 2,200 bytes, 100 to a folder: a plan that fetches them all
// on a fresh install.
UpdatePlan PlanOfSmallFiles(std::map<std::string, std::string>& contents) {
    UpdatePlan plan;
    plan.Channel.Version = kVersion;
    plan.Channel.Serial = 1;
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = "data/set_" + Decimal(i / 100) + "/asset_" + Decimal(i) + ".bin";
        std::string content = "asset " + Decimal(i) + " " +
                              std::string(static_cast<std::size_t>(200 + (i * 37) % 2000), 'x');
        const FileEntry entry{static_cast<std::int64_t>(content.size()),
                              Sha256Hex(AsBytes(content)),
                              1,
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              std::nullopt};
        plan.Files.emplace(path, entry);
        plan.ToFetch.emplace(path, entry);
        contents.emplace(path, std::move(content));
    }
    return plan;
}

// Writes the staged tree under `files` and flushes it to the disk.
void Stage(const std::string& files, const std::map<std::string, std::string>& contents) {
    const PathRules::Resolver in_files(files);
    for (const auto& [path, content] : contents) {
        const std::string target = in_files.Resolve(path);
        FileSystem::CreateDirectories(FileSystem::Parent(target));
        FileSystem::WriteAllBytes(target, AsBytes(content));
    }
    ::sync();
}

// The best of kRuns timings of `work`, each after an untimed `prepare`.
Seconds BestPrepared(const std::function<void(int)>& prepare,
                     const std::function<void(int)>& work) {
    Seconds best = Seconds::max();
    for (int run = 0; run < kRuns; ++run) {
        prepare(run);
        const auto start = std::chrono::steady_clock::now();
        work(run);
        best = std::min<Seconds>(best, std::chrono::steady_clock::now() - start);
    }
    return best;
}

}  // namespace
}  // namespace aw::bench

int main() {
    using namespace aw;
    const test::TempDir temp;
    std::map<std::string, std::string> contents;
    const UpdatePlan plan = bench::PlanOfSmallFiles(contents);
    Installer installer(std::make_shared<HttpSource>(*Url::Parse("http://127.0.0.1:1/")),
                        "linux-x64");
    const auto client = [&](int run) { return temp / ("client-" + Decimal(run)); };
    const auto staged = [&](int run) {
        return FileSystem::Join(
            FileSystem::Join(Installer::StagingRoot(client(run)), bench::kVersion), "files");
    };
    std::printf("%d files in %d folders\n", bench::kFiles, bench::kFiles / 100);

    const bench::Seconds ours =
        bench::BestPrepared([&](int run) { bench::Stage(staged(run), contents); },
                            [&](int run) {
                                if (installer.Apply(client(run), plan).Added != bench::kFiles) {
                                    throw std::runtime_error("the apply should add every file");
                                }
                            });
    const auto reference_client = [&](int run) { return temp / ("mv-" + Decimal(run)); };
    const bench::Seconds reference = bench::BestPrepared(
        [&](int run) { bench::Stage(reference_client(run) + "-staged", contents); },
        [&](int run) {
            const std::string from = reference_client(run) + "-staged/data";
            const std::string to = reference_client(run) + "/data";
            bench::TimeCommand("cd '" + from + "' && for d in *; do mkdir -p '" + to +
                               "'/$d && mv -t '" + to + "'/$d $d/*; done");
        });
    bench::ReportRatio("Installer.Apply 10,000 files vs mv per folder", ours, reference, 3.0);
    return 0;
}
