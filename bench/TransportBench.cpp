// Downloads over loopback from the fake update server, against curl fetching
// the same files from the same server in the same run:
//   one 1 GiB file (ours runs in a child process, whose peak memory is the
//   transport's own), and 1,000 files of 64 KiB fetched 8 at a time.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "support/FakeUpdateServer.h"
#include "support/TempDir.h"
#include "updates/base/Decimal.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"

namespace aw::bench {
namespace {

// The program plays two parts: started plainly, it writes the files, serves them and times both
// comparisons; started with --download, it is the child that fetches the big file once and reports
// its own peak memory. The big download runs in that child so that the server and the generated
// data in the parent stay out of the figure. The small files are fetched in the parent, by threads
// that share one source. Both sides of a comparison do the same file clean-up inside the timed
// work.
constexpr std::int64_t kBigSize = std::int64_t{1} << 30;
constexpr std::int64_t kSmallSize = 64 * 1024;
constexpr int kSmallCount = 1000;
constexpr int kParallel = 8;
constexpr int kRuns = 3;

// The bytes follow from offset and seed alone: with seed 7 the block begins 7, 138, 13 (269 &
// 0xFF).
void WriteFile(const std::string& path, std::int64_t size, unsigned seed) {
    std::vector<std::byte> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::byte>((i * 131 + seed) & 0xFF);
    }
    File file = File::Create(path);
    // The 1 MiB block is written over and over, and the last piece is cut to what is left: 1 GiB
    // takes 1,024 full writes, 64 KiB a single short one.
    for (std::int64_t left = size; left > 0;) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 20));
        file.Write(std::span(block).first(count));
        left -= static_cast<std::int64_t>(count);
    }
    file.Close();
}

// Serves both as the path below the site folder and as the path in the URL, so writer, downloader
// and curl config must all use it.
std::string SmallName(int index) {
    return "small/" + Decimal(index);
}

// The child's side: one download, nothing else; its peak memory goes to
// `report`.
int DownloadInChild(const std::string& url, const std::string& target, std::int64_t size,
                    const std::string& report) {
    const HttpSource source(*Url::Parse(url));
    source.DownloadAsync("big", target, size, {}, {});
    // Comes after the download, so that the peak covers it.
    WritePeakMemory(report);
    return 0;
}

void BigDownload(const test::FakeUpdateServer& server, const test::TempDir& temp) {
    const std::string ours_target = temp / "ours-big";
    const std::string curl_target = temp / "curl-big";
    long long peak = 0;
    const Seconds ours = BestOf(kRuns, [&] {
        FileSystem::RemoveFile(ours_target);
        // These four arguments, with the program's name before them and the report path after
        // them, make the argc of 6 that main checks for.
        const ChildRun run = RunSelfMeasured(
            {"--download", server.Url(), ours_target, Decimal(kBigSize)}, ours_target + ".peak");
        peak = std::max(peak, run.PeakBytes);
    });
    // A missing file has no length, so it fails here too.
    if (FileSystem::FileLength(ours_target) != kBigSize) {
        throw std::runtime_error("our download has the wrong length");
    }
    const Seconds reference = BestOf(kRuns, [&] {
        FileSystem::RemoveFile(curl_target);
        TimeCommand("curl -s -o '" + curl_target + "' '" + server.Url() + "big'");
    });
    FileSystem::RemoveFile(ours_target);
    FileSystem::RemoveFile(curl_target);
    ReportThroughput("Transport.Download1GiB vs curl -o", ours, reference, 0.9);
    const double peak_mib = static_cast<double>(peak) / (1024 * 1024);
    std::printf("%-48s peak memory %.1f MiB  goal < 64 MiB  %s\n", "Transport.Download1GiB",
                peak_mib, peak_mib < 64 ? "met" : "MISSED");
    std::fflush(stdout);
}

void FetchSmallFiles(const HttpSource& source, const std::string& folder) {
    // Workers draw indices from this shared counter, so no file is fetched twice; each stops at
    // its first index of 1,000 or more. It is declared before the threads because they are joined
    // on destruction, while it must still exist.
    std::atomic<int> next = 0;
    std::vector<std::jthread> workers;
    for (int worker = 0; worker < kParallel; ++worker) {
        workers.emplace_back([&] {
            for (int index = next++; index < kSmallCount; index = next++) {
                source.DownloadAsync(SmallName(index), FileSystem::Join(folder, Decimal(index)),
                                     kSmallSize, {}, {});
            }
        });
    }
}

// A curl config file that fetches every small file into `folder`.
std::string CurlConfig(const test::FakeUpdateServer& server, const test::TempDir& temp,
                       const std::string& folder) {
    const std::string config = temp / "small.curl";
    // Closed on return, so the config is complete on disk before curl reads it.
    std::ofstream out(config);
    for (int index = 0; index < kSmallCount; ++index) {
        out << "url = \"" << server.Url() << SmallName(index) << "\"\n"
            << "output = \"" << FileSystem::Join(folder, Decimal(index)) << "\"\n";
    }
    return config;
}

void SmallDownloads(const test::FakeUpdateServer& server, const test::TempDir& temp) {
    const std::string ours_folder = temp / "ours-small";
    const std::string curl_folder = temp / "curl-small";
    const HttpSource source(*Url::Parse(server.Url()));
    const Seconds ours = BestOf(kRuns, [&] {
        FileSystem::RemoveTree(ours_folder);
        FileSystem::CreateDirectories(ours_folder);
        FetchSmallFiles(source, ours_folder);
    });
    const std::string config = CurlConfig(server, temp, curl_folder);
    const Seconds reference = BestOf(kRuns, [&] {
        FileSystem::RemoveTree(curl_folder);
        // curl does not create the output folder by itself here.
        FileSystem::CreateDirectories(curl_folder);
        TimeCommand("curl -s --no-progress-meter --parallel --parallel-max " + Decimal(kParallel) +
                    " -K '" + config + "'");
    });
    ReportThroughput("Transport.Download1000x64KiB vs curl --parallel", ours, reference, 0.8);
}

int RunBenchmarks() {
    test::TempDir temp;
    FileSystem::CreateDirectories(temp / "site/small");
    WriteFile(temp / "site/big", kBigSize, 7);
    for (int index = 0; index < kSmallCount; ++index) {
        WriteFile(temp / ("site/" + SmallName(index)), kSmallSize, static_cast<unsigned>(index));
    }
    // Declared after the temporary folder, so the server is gone before its files are removed.
    const test::FakeUpdateServer server(temp / "site");
    BigDownload(server, temp);
    SmallDownloads(server, temp);
    return 0;
}

}  // namespace
}  // namespace aw::bench

int main(int argc, char** argv) {
    try {
        if (argc == 6 && std::string(argv[1]) == "--download") {
            return aw::bench::DownloadInChild(argv[2], argv[3], std::stoll(argv[4]), argv[5]);
        }
        return aw::bench::RunBenchmarks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "TransportBench: %s\n", error.what());
        return 1;
    }
}
