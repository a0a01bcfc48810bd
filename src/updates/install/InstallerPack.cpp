#include <memory>
#include <string>
#include <unordered_set>

#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/base/ReadAheadStream.h"
#include "updates/base/TaskQueue.h"
#include "updates/format/Format.h"
#include "updates/install/Installer.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"
#include "updates/trust/TarReader.h"
#include "updates/trust/Zstd.h"

namespace aw {

namespace {

// The pack is decoded on a thread of its own, this far ahead of the thread
// that reads its entries.
constexpr std::size_t kReadAheadChunk = 128 * 1024;
constexpr std::size_t kReadAheadChunks = 8;
// Entries up to this size are read into memory and hashed and written by
// workers while the pack is decoded on; larger ones are written in turn.
// Together with the waiting writes this bounds the memory a pack takes.
constexpr std::int64_t kBufferedEntry = 1024 * 1024;
constexpr std::size_t kWaitingWrites = 16;

// A pack stages only regular files that carry data; anything else under a
// needed name would leave the file to fetch without content.
void RequireRegularFile(const PackRef& pack, const TarReader::Entry& entry) {
    if (entry.Type != TarReader::EntryType::RegularFile || !entry.HasData) {
        throw InvalidDataError("pack " + pack.Name + ": " + entry.Name + " is not a regular file");
    }
}

// The data of an entry of `size` bytes or less. An archive that is cut short
// gives fewer bytes, which the checked write refuses.
Bytes ReadEntry(ReadableStream& data, std::int64_t size) {
    Bytes bytes(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::size_t count = data.Read(std::span(bytes).subspan(filled));
        if (count == 0) {
            break;
        }
        filled += count;
    }
    bytes.resize(filled);
    return bytes;
}

// Stages every entry of the pack that `to_fetch` names; returns their names.
std::unordered_set<std::string_view> StageEntries(const PackRef& pack, TarReader& reader,
                                                  const std::string& files_dir,
                                                  const std::map<std::string, FileEntry>& to_fetch,
                                                  std::int32_t workers,
                                                  const std::stop_token& cancel) {
    const PathRules::Resolver staged(files_dir);
    TaskQueue writes(workers, kWaitingWrites, cancel);
    std::unordered_set<std::string_view> written;
    while (const std::optional<TarReader::Entry> entry = reader.Next()) {
        if (entry->Type == TarReader::EntryType::Directory) {
            continue;
        }
        // Every name is judged, needed or not: a pack that carries a name
        // outside the release is damaged as a whole.
        PathRules::Check(entry->Name);
        const auto needed = to_fetch.find(entry->Name);
        if (needed == to_fetch.end()) {
            continue;
        }
        RequireRegularFile(pack, *entry);
        // A name that comes twice is written in the order of the archive.
        if (!written.insert(needed->first).second) {
            writes.Wait();
        }
        std::string target = staged.Resolve(entry->Name);
        if (entry->Size <= kBufferedEntry) {
            writes.Add([data = ReadEntry(reader.Data(), entry->Size), target = std::move(target),
                        &file = *needed](const std::stop_token& token) {
                MemoryReadStream source(data);
                Installer::WriteCheckedAsync(source, target, file.first, file.second, token);
            });
        } else {
            Installer::WriteCheckedAsync(reader.Data(), target, entry->Name, needed->second,
                                         cancel);
        }
    }
    writes.Wait();
    return written;
}

}  // namespace

std::unordered_set<std::string_view> Installer::FetchPackAsync(
    const PackRef& pack, const std::string& files_dir, const std::string& download_dir,
    const std::map<std::string, FileEntry>& to_fetch, Meter& meter, const std::stop_token& cancel) {
    const std::string local = FileSystem::Join(download_dir, pack.Sha256 + ".pack");
    Meter::FileBytes bytes(meter, pack.Name + " pack", pack.Size);
    DownloadPinnedAsync(Format::PackPath(pack.Sha256), local, pack.Size, pack.Sha256, bytes,
                        cancel);

    // The token is looked at before every read of the file, so that a cancel
    // ends the decoder and the tar reader above it promptly.
    TarReader reader(std::make_unique<ReadAheadStream>(
        Zstd::Decompress(std::make_unique<CancellableStream>(
            std::make_unique<File>(File::OpenRead(local)), cancel)),
        kReadAheadChunk, kReadAheadChunks));
    std::unordered_set<std::string_view> staged =
        StageEntries(pack, reader, files_dir, to_fetch, parallelism_, cancel);
    const auto count = static_cast<std::int32_t>(staged.size());
    from_packs_ += count;
    Log("pack " + pack.Name + ": " + Decimal(count) + " files");
    return staged;
}

}  // namespace aw
