#include <memory>
#include <string>

#include "updates/Decimal.h"
#include "updates/Errors.h"
#include "updates/File.h"
#include "updates/FileSystem.h"
#include "updates/Installer.h"
#include "updates/PathRules.h"
#include "updates/TarReader.h"
#include "updates/Zstd.h"

namespace aw {

namespace {

// A pack stages only regular files that carry data; anything else under a
// needed name would leave the file to fetch without content.
void RequireRegularFile(const PackRef& pack, const TarReader::Entry& entry) {
    if (entry.Type != TarReader::EntryType::RegularFile || !entry.HasData) {
        throw InvalidDataError("pack " + pack.Name + ": " + entry.Name + " is not a regular file");
    }
}

}  // namespace

void Installer::FetchPackAsync(const PackRef& pack, const std::string& files_dir,
                               const std::string& download_dir,
                               const std::map<std::string, FileEntry>& to_fetch, Meter& meter,
                               const std::stop_token& cancel) {
    const std::string local = FileSystem::Join(download_dir, pack.Sha256 + ".pack");
    Meter::FileBytes bytes(meter, pack.Name + " pack", pack.Size);
    DownloadPinnedAsync("packs/" + pack.Sha256, local, pack.Size, pack.Sha256, bytes, cancel);

    // The token is looked at before every read of the file, so that a cancel
    // ends the decoder and the tar reader above it promptly.
    TarReader reader(Zstd::Decompress(std::make_unique<CancellableStream>(
        std::make_unique<File>(File::OpenRead(local)), cancel)));
    const PathRules::Resolver staged(files_dir);
    std::int32_t count = 0;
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
        WriteCheckedAsync(reader.Data(), staged.Resolve(entry->Name), entry->Name, needed->second,
                          cancel);
        ++count;
    }
    from_packs_ += count;
    Log("pack " + pack.Name + ": " + Decimal(count) + " files");
}

}  // namespace aw
