// Reading and writing a large manifest with the JSON mapping, against RapidJSON
// parsing the same bytes into its DOM and pretty-printing that DOM.
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "updates/format/FormatJson.h"

namespace {

constexpr int kFiles = 100'000;
constexpr int kTurns = 7;

std::string Hex(unsigned long long seed) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(64, '0');
    for (char& digit : hex) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        digit = kDigits[seed >> 60];
    }
    return hex;
}

aw::Manifest LargeManifest() {
    aw::Manifest manifest{1, "2024.5.17.1", "win-x64", Hex(1), Hex(2), aw::FileMap{}, {}};
    for (int i = 0; i < kFiles; ++i) {
        aw::FileEntry entry{1000 + i * 37LL, Hex(i + 3), 500 + i * 11LL, {}, {}, {}, {}};
        if (i % 10 == 0) {
            entry.Patches = tsl::ordered_map<std::string, std::int64_t>{{Hex(i + 7), 300 + i}};
        }
        if (i % 50 == 0) {
            entry.Exec = true;
        }
        manifest.Files->emplace("data/assets/pack_" + std::to_string(i / 1000) + "/texture_" +
                                    std::to_string(i) + ".dds",
                                entry);
    }
    manifest.Packs = std::vector<aw::PackRef>{{"base", Hex(9), 123456789, kFiles, 987654321}};
    return manifest;
}

struct Timings {
    aw::bench::Seconds ours = aw::bench::Seconds::max();
    aw::bench::Seconds reference = aw::bench::Seconds::max();
};

// Reads the document with both readers in turns, so that both meet the same
// load of the machine; the best turn of each counts. Freeing a result is never
// timed. With `keep`, every result stays alive to the end, so each read builds
// in memory fresh from the system, like the launcher's one read of a manifest;
// without it, results are freed between turns and reads reuse a warm heap.
Timings TimeReads(const aw::Manifest& manifest, const aw::Bytes& json, bool keep) {
    const char* text = reinterpret_cast<const char*>(json.data());
    std::vector<aw::Manifest> manifests(keep ? kTurns : 1);
    std::vector<rapidjson::Document> doms(keep ? kTurns : 1);
    Timings timings;
    for (int turn = 0; turn < kTurns; ++turn) {
        aw::Manifest& read = manifests[keep ? turn : 0];
        read = aw::Manifest();
        timings.ours =
            std::min(timings.ours,
                     aw::bench::BestOf(1, [&] { read = aw::Format::Read<aw::Manifest>(json); }));
        if (read != manifest) {
            throw std::runtime_error("the manifest did not read back");
        }
        rapidjson::Document& dom = doms[keep ? turn : 0];
        dom = rapidjson::Document();
        timings.reference = std::min(timings.reference,
                                     aw::bench::BestOf(1, [&] { dom.Parse(text, json.size()); }));
        if (dom.HasParseError()) {
            throw std::runtime_error("RapidJSON could not parse the manifest");
        }
    }
    return timings;
}

Timings TimeWrites(const aw::Manifest& manifest, const aw::Bytes& json) {
    rapidjson::Document dom;
    dom.Parse(reinterpret_cast<const char*>(json.data()), json.size());
    Timings timings;
    for (int turn = 0; turn < kTurns; ++turn) {
        timings.ours =
            std::min(timings.ours, aw::bench::BestOf(1, [&] { aw::Format::Write(manifest); }));
        timings.reference =
            std::min(timings.reference, aw::bench::BestOf(1, [&] {
                         rapidjson::StringBuffer buffer;
                         rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
                         writer.SetIndent(' ', 2);
                         dom.Accept(writer);
                     }));
    }
    return timings;
}

}  // namespace

int main() {
    const aw::Manifest manifest = LargeManifest();
    const aw::Bytes json = aw::Format::Write(manifest);
    std::printf("manifest of %d files, %.1f MB of JSON\n", kFiles, json.size() / 1e6);
    const Timings cold = TimeReads(manifest, json, true);
    aw::bench::ReportRatio("Format::Read<Manifest> vs RapidJSON DOM parse", cold.ours,
                           cold.reference, 2.0);
    const Timings warm = TimeReads(manifest, json, false);
    aw::bench::ReportRatio("  the same on a warm heap", warm.ours, warm.reference, 2.0);
    const Timings write = TimeWrites(manifest, json);
    aw::bench::ReportRatio("Format::Write<Manifest> vs RapidJSON PrettyWriter", write.ours,
                           write.reference, 2.0);
    return 0;
}
