// Repair's check of an installed folder of 1 GiB in 500 files, every one of
// which matches: each file is read whole and hashed, four at a time. The
// reference hashes the same files with sha256sum, four processes at a time,
// fifty files each. Both read from the page cache.

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "support/TempDir.h"
#include "updates/base/Decimal.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"
#include "updates/transport/Url.h"
#include "updates/trust/Sha256.h"

namespace aw::bench {
namespace {

constexpr int kFiles = 500;
constexpr std::int64_t kTotal = std::int64_t{1} << 30;
constexpr int kRuns = 5;

// Writes the files of random content into `client` and returns the state
// that lists them.
InstalledState WriteRelease(const std::string& client) {
    InstalledState state{1,         "2024.5.17.1", 1, "linux-x64", DateTimeOffset::UtcNow(),
                         FileMap(), std::nullopt};
    std::mt19937_64 random(17);
    Bytes content(static_cast<std::size_t>(kTotal / kFiles));
    for (int i = 0; i < kFiles; ++i) {
        for (std::size_t at = 0; at + 8 <= content.size(); at += 8) {
            const std::uint64_t value = random();
            std::memcpy(content.data() + at, &value, 8);
        }
        const std::string path = "data/" + Decimal(i / 50) + "/asset_" + Decimal(i) + ".bin";
        const std::string full = FileSystem::Join(client, path);
        FileSystem::CreateDirectories(FileSystem::Parent(full));
        FileSystem::WriteAllBytes(full, content);
        state.Files->emplace(
            path, FileEntry{static_cast<std::int64_t>(content.size()), Sha256Hex(content), 1,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    }
    return state;
}

}  // namespace
}  // namespace aw::bench

int main() {
    using namespace aw;
    const test::TempDir temp;
    const std::string client = temp / "client";
    const InstalledState state = bench::WriteRelease(client);
    Installer installer(std::make_shared<HttpSource>(*Url::Parse("http://127.0.0.1:1/")),
                        "linux-x64");
    std::printf("%d files, %lld bytes\n", bench::kFiles, static_cast<long long>(bench::kTotal));

    const auto check = [&] {
        if (!installer.CheckFilesAsync(client, state, {}, {}).empty()) {
            throw std::runtime_error("every file should match");
        }
    };
    const std::string reference_command =
        "find '" + client + "' -type f -print0 | xargs -0 -P4 -n 50 sha256sum >/dev/null";
    check();  // both start with the files in the page cache
    const bench::Seconds ours = bench::BestOf(bench::kRuns, check);
    const bench::Seconds reference =
        bench::BestOf(bench::kRuns, [&] { bench::TimeCommand(reference_command); });
    bench::ReportRatio("Installer.CheckFilesAsync 1 GiB vs sha256sum -P4", ours, reference, 1.1);
    return 0;
}
