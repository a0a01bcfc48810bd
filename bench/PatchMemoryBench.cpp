// The peak memory of patching one file of 1 GiB: the engine's patch road
// (the old file and the staged one mapped, their pages given back to the
// file system's cache as the result grows) next to the same patch rebuilt
// whole in memory, each in a child process of its own.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "support/SampleData.h"
#include "support/TempDir.h"
#include "updates/install/Installer.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Hashing.h"
#include "updates/trust/Sha256.h"
#include "updates/trust/Zstd.h"

namespace aw::bench {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kFileSize = 1024 * kMiB;
constexpr std::int64_t kBlock = 16 * kMiB;
constexpr const char* kPath = "data/big.bin";

// A source whose every download is a copy of one local file: the patch.
class LocalPatch final : public IReleaseSource {
public:
    explicit LocalPatch(std::string patch) : patch_(std::move(patch)) {}
    std::string Describe() const override { return "local patch"; }
    Bytes ReadAsync(std::string_view, std::int64_t, const std::stop_token&) const override {
        throw std::logic_error("nothing is read");
    }
    void DownloadAsync(std::string_view, const std::string& target, std::int64_t, const Progress&,
                       const std::stop_token&) const override {
        FileSystem::WriteAllBytes(target, FileSystem::ReadAllBytes(patch_));
    }

private:
    std::string patch_;
};

// The old file: a pseudo-random block over and over (quick to make); the new
// one: the same with a few bytes changed every 128 MiB.
void WriteFiles(const std::string& old_path, const std::string& new_path) {
    const Bytes block = test::RandomBytes(static_cast<std::size_t>(kBlock), 5);
    File old_file = File::Create(old_path);
    File new_file = File::Create(new_path);
    for (std::int64_t at = 0; at < kFileSize; at += kBlock) {
        old_file.Write(block);
        Bytes edited = block;
        if (at % (128 * kMiB) == 0) {
            for (std::size_t i = 0; i < 64; ++i) {
                edited[1000 + i] ^= std::byte{0x5A};
            }
        }
        new_file.Write(edited);
    }
    old_file.Close();
    new_file.Close();
}

FileEntry EntryOf(const std::string& path) {
    return FileEntry{
        FileSystem::FileLength(path).value_or(0), Hashing::Sha256File(path), 0, {}, {}, {}, {}};
}

// The child's side. "engine": the Installer's patch road into a staging
// folder; "whole": the patch rebuilt in memory as one buffer, then written.
int ApplyInChild(const std::string& mode, const std::string& dir, const std::string& report) {
    const std::string client = FileSystem::Join(dir, "client");
    const std::string patch = FileSystem::Join(dir, "patch");
    const FileEntry old_entry = EntryOf(FileSystem::Join(client, kPath));
    FileEntry new_entry = EntryOf(FileSystem::Join(dir, "new"));
    const auto patch_size = FileSystem::FileLength(patch).value_or(0);
    const std::string staged = FileSystem::Join(dir, "staged");
    if (mode == "whole") {
        const Bytes result =
            Zstd::ApplyPatch(FileSystem::ReadAllBytes(FileSystem::Join(client, kPath)),
                             FileSystem::ReadAllBytes(patch), new_entry.Size);
        if (Sha256Hex(result) != new_entry.Sha256) {
            return 1;
        }
        FileSystem::WriteAllBytes(FileSystem::Join(staged, "big.bin"), result);
    } else {
        new_entry.Patches.emplace();
        (*new_entry.Patches)[old_entry.Sha256] = patch_size;
        InstalledState installed;
        installed.Files.emplace();
        (*installed.Files)[kPath] = old_entry;
        FileSystem::CreateDirectories(FileSystem::Join(dir, "download"));
        Installer installer(std::make_shared<LocalPatch>(patch), "linux-x64");
        Installer::Meter meter({}, patch_size);
        installer.FetchFileAsync(client, staged, FileSystem::Join(dir, "download"), kPath,
                                 new_entry, installed, meter, {});
        if (installer.Patched() != 1 ||
            Hashing::Sha256File(FileSystem::Join(staged, kPath)) != new_entry.Sha256) {
            return 1;
        }
    }
    WritePeakMemory(report);
    return 0;
}

void ReportPeak(const std::string& name, long long peak) {
    std::printf("%-56s peak memory %7.1f MiB\n", name.c_str(),
                static_cast<double>(peak) / static_cast<double>(kMiB));
    std::fflush(stdout);
}

}  // namespace
}  // namespace aw::bench

int main(int argc, char** argv) {
    using namespace aw;
    using namespace aw::bench;
    if (argc == 5 && std::string(argv[1]) == "--apply") {
        return ApplyInChild(argv[2], argv[3], argv[4]);
    }
    const test::TempDir dir;
    const std::string client = dir / "client";
    FileSystem::CreateDirectories(FileSystem::Join(client, "data"));
    const std::string old_path = FileSystem::Join(client, kPath);
    const std::string new_path = dir / "new";
    WriteFiles(old_path, new_path);
    TimeCommand("zstd -q -f -1 --long=31 --patch-from='" + old_path + "' '" + new_path + "' -o '" +
                (dir / "patch") + "'");
    std::printf("a 1 GiB file and its patch of %lld bytes\n",
                static_cast<long long>(FileSystem::FileLength(dir / "patch").value_or(0)));
    for (const char* mode : {"whole", "engine"}) {
        FileSystem::RemoveTree(dir / "staged");
        FileSystem::CreateDirectories(dir / "staged");
        const ChildRun run = RunSelfMeasured({"--apply", mode, dir.Path()}, dir / "peak");
        ReportPeak(std::string(mode) == "whole" ? "patch rebuilt whole in memory (the road before)"
                                                : "the engine's patch road",
                   run.PeakBytes);
    }
    return 0;
}
