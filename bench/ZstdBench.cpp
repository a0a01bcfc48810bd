// Times the zstd stream decoder and ApplyPatch against the zstd tool on the
// same files in the same run.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "support/SampleData.h"
#include "support/TempDir.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Zstd.h"

namespace aw::bench {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kRuns = 3;

// Writes `size` bytes of compressible data to `path`, a piece at a time so
// that the benchmark itself stays small.
void WriteCompressible(const std::string& path, std::size_t size) {
    File file = File::Create(path);
    for (std::uint32_t piece = 0; size > 0; ++piece) {
        const std::size_t count = std::min(size, 64 * kMiB);
        file.Write(test::CompressibleBytes(count, piece + 1));
        size -= count;
    }
    file.Close();
}

// Decodes the whole file to nothing, as staging does before hashing.
std::int64_t DecodeToNothing(const std::string& path) {
    File file = File::OpenRead(path);
    file.AdviseSequential();
    const auto stream = Zstd::Decompress(std::make_unique<File>(std::move(file)));
    Bytes buffer(128 * 1024);
    std::int64_t total = 0;
    while (const std::size_t count = stream->Read(buffer)) {
        total += static_cast<std::int64_t>(count);
    }
    return total;
}

void StreamDecoding(const test::TempDir& dir) {
    const std::string plain = dir / "object";
    const std::string packed = dir / "object.zst";
    const std::size_t size = 1024 * kMiB;
    WriteCompressible(plain, size);
    TimeCommand("zstd -q -T0 -f '" + plain + "' -o '" + packed + "'");
    FileSystem::RemoveFile(plain);

    if (DecodeToNothing(packed) != static_cast<std::int64_t>(size)) {
        throw std::runtime_error("the stream decoded a wrong length");
    }
    const Seconds ours = BestOf(kRuns, [&] { DecodeToNothing(packed); });
    const Seconds reference =
        BestOf(kRuns, [&] { TimeCommand("zstd -q -d -c '" + packed + "' >/dev/null"); });
    ReportRatio("Zstd.Decompress stream, 1 GiB to nothing", ours, reference, 1.15);
    std::printf("  peak memory after stream decoding: %lld MiB\n",
                PeakMemoryBytes() / static_cast<long long>(kMiB));
    FileSystem::RemoveFile(packed);
}

// The old file with a byte changed every 8 KiB and 1 MiB inserted in the
// middle: a typical game update of one large file.
Bytes Edited(const Bytes& old_data) {
    Bytes edited = old_data;
    for (std::size_t at = 4096; at < edited.size(); at += 8192) {
        edited[at] ^= std::byte{0x5A};
    }
    const Bytes inserted = test::CompressibleBytes(kMiB, 99);
    edited.insert(edited.begin() + static_cast<long>(edited.size() / 2), inserted.begin(),
                  inserted.end());
    return edited;
}

void Patching(const test::TempDir& dir) {
    const std::string old_path = dir / "old";
    const std::string new_path = dir / "new";
    const std::string patch_path = dir / "patch";
    const Bytes old_data = test::CompressibleBytes(200 * 1000 * 1000, 7);
    const Bytes new_data = Edited(old_data);
    FileSystem::WriteAllBytes(old_path, old_data);
    FileSystem::WriteAllBytes(new_path, new_data);
    TimeCommand("zstd -q -f --long=31 --patch-from='" + old_path + "' '" + new_path + "' -o '" +
                patch_path + "'");
    const auto size = static_cast<std::int64_t>(new_data.size());

    const auto apply = [&] {
        return Zstd::ApplyPatch(FileSystem::ReadAllBytes(old_path),
                                FileSystem::ReadAllBytes(patch_path), size);
    };
    if (apply() != new_data) {
        throw std::runtime_error("the patch rebuilt other bytes");
    }
    const Seconds ours = BestOf(kRuns, [&] { apply(); });
    const Seconds reference = BestOf(kRuns, [&] {
        TimeCommand("zstd -q -d -c --long=31 --patch-from='" + old_path + "' '" + patch_path +
                    "' >/dev/null");
    });
    ReportRatio("Zstd.ApplyPatch, 200 MB file with files read", ours, reference, 1.2);
}

}  // namespace
}  // namespace aw::bench

int main() {
    const aw::test::TempDir dir;
    aw::bench::StreamDecoding(dir);
    aw::bench::Patching(dir);
    return 0;
}
