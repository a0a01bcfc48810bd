// Hashing::Sha256File against `openssl dgst -sha256` on the same 1 GiB file,
// read warm from the page cache by both.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "support/TempDir.h"
#include "updates/base/Bytes.h"
#include "updates/platform/File.h"
#include "updates/trust/Hashing.h"

namespace {

constexpr std::int64_t kFileSize = std::int64_t{1} << 30;
constexpr int kRounds = 5;

// Pseudo-random content, so that no file system can store it compressed.
void WriteTestFile(const std::string& path) {
    aw::File file = aw::File::Create(path);
    aw::Bytes chunk(std::size_t{1} << 20);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::int64_t written = 0; written < kFileSize;
         written += static_cast<std::int64_t>(chunk.size())) {
        for (std::byte& value : chunk) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            value = static_cast<std::byte>(state);
        }
        file.Write(chunk);
    }
    file.Close();
}

// The digest that `openssl dgst -r` prints first on its line.
std::string ReferenceDigest(const std::string& path) {
    const std::string command = "openssl dgst -sha256 -r '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    char line[256] = {};
    if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr) {
        return {};
    }
    return std::string(line).substr(0, 64);
}

}  // namespace

int main() {
    aw::test::TempDir temp;
    const std::string path = temp / "one-gib.bin";
    WriteTestFile(path);

    // The first runs also bring the whole file into the page cache.
    const std::string digest = aw::Hashing::Sha256File(path);
    if (digest != ReferenceDigest(path)) {
        std::fprintf(stderr, "digest %s differs from openssl's\n", digest.c_str());
        return 1;
    }
    const std::string command = "openssl dgst -sha256 '" + path + "' >/dev/null";
    aw::bench::Seconds ours = aw::bench::Seconds::max();
    aw::bench::Seconds reference = aw::bench::Seconds::max();
    // Alternating rounds spread any disturbance of the machine over both sides.
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, aw::bench::BestOf(1, [&] { aw::Hashing::Sha256File(path); }));
        reference = std::min(reference, aw::bench::TimeCommand(command));
    }
    aw::bench::ReportRatio("Hashing.Sha256File 1 GiB vs openssl dgst -sha256", ours, reference,
                           1.1);
    return 0;
}
