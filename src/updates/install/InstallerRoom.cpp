#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "updates/base/ByteCountText.h"
#include "updates/base/Errors.h"
#include "updates/install/Installer.h"
#include "updates/platform/DiskRoom.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

using Item = std::pair<const std::string, FileEntry>;

// Every file takes whole blocks; one more per file covers the last one's
// rounding on the usual file systems.
constexpr std::int64_t kBlockSlack = 4096;
// The state files, the journal and the backup's copy of installed.json that
// the apply writes besides the staged files.
constexpr std::int64_t kStateFilesRoom = 1024 * 1024;

// What is left to download of a file of `size` bytes at `target` in the
// download folder: nothing when it is there whole, less what a cut download
// left in its ".part".
std::int64_t StillToDownload(const std::string& target, std::int64_t size) {
    if (FileSystem::FileLengthNotFollowing(target) == size) {
        return 0;
    }
    const std::int64_t part = FileSystem::FileLengthNotFollowing(target + ".part").value_or(0);
    return std::max<std::int64_t>(size - std::min(part, size), 0);
}

std::string ShortOfRoom(const DiskRoom& room, std::int64_t needed) {
    return "not enough room on " + room.Disk + ": the update needs " + ByteCountText(needed) +
           " and " + ByteCountText(room.Free) + " is free";
}

}  // namespace

std::int64_t Installer::RoomNeeded(const std::string& folder, const std::string& download_dir,
                                   const std::vector<const Item*>& items,
                                   const std::vector<PackRef>& packs,
                                   const std::optional<InstalledState>& installed) const {
    std::int64_t needed = kStateFilesRoom;
    if (!items.empty()) {
        for (const PackRef& pack : packs) {
            // A pack stays whole in the download folder until the end.
            needed +=
                StillToDownload(FileSystem::Join(download_dir, pack.Sha256 + ".pack"), pack.Size) +
                kBlockSlack;
        }
    }
    // An object or patch goes as soon as its file is staged, so at most one
    // per worker lies in the download folder at a time: the largest ones.
    std::vector<std::int64_t> downloads;
    for (const Item* item : items) {
        const FileEntry& entry = item->second;
        needed += entry.Size + kBlockSlack;
        std::string name = entry.Sha256 + ".zst";
        std::int64_t size = entry.Z;
        const auto old = installed && installed->Files ? installed->Files->find(item->first)
                                                       : FileMap::const_iterator();
        if (installed && installed->Files && old != installed->Files->end()) {
            const auto patch = PatchSize(entry, old->second.Sha256);
            if (patch && FileSystem::FileLength(PathRules::Resolve(folder, item->first)) ==
                             old->second.Size) {
                name = old->second.Sha256 + "-" + entry.Sha256 + ".patch";
                size = *patch;
            }
        }
        // With packs, the pack brings the file's bytes.
        if (packs.empty()) {
            downloads.push_back(StillToDownload(FileSystem::Join(download_dir, name), size) +
                                kBlockSlack);
        }
    }
    const std::size_t held =
        std::min(downloads.size(), static_cast<std::size_t>(std::max(parallelism_, 1)));
    std::ranges::partial_sort(downloads, downloads.begin() + static_cast<long>(held),
                              std::greater<>());
    for (std::size_t i = 0; i < held; ++i) {
        needed += downloads[i];
    }
    return needed;
}

void Installer::RequireRoom(const std::string& stage, std::int64_t needed) {
    const DiskRoom room = DiskRoom::Of(stage);
    if (needed > room.Free) {
        throw UpdateRefusedException(ShortOfRoom(room, needed) + "; free up " +
                                     ByteCountText(needed - room.Free) + " and try again");
    }
}

void Installer::GivingBackRoom(const std::string& stage, const std::string& download_dir,
                               const std::function<std::int64_t()>& needed,
                               const std::function<void()>& fetch) {
    try {
        fetch();
    } catch (const DiskFullError& full) {
        // A cut download is of no use on a full disk, and the player's other
        // programs need the room now; whole files stay for the next run.
        if (FileSystem::DirectoryExists(download_dir)) {
            for (const std::string& name : FileSystem::ListFiles(download_dir)) {
                if (name.ends_with(".part")) {
                    FileSystem::TryRemoveFile(FileSystem::ListedPath(download_dir, name));
                }
            }
        }
        const DiskRoom room = DiskRoom::Of(stage);
        throw DiskFullError(std::string(full.what()) + "; " + ShortOfRoom(room, needed()) +
                            "; the unfinished downloads were deleted to give the room back");
    }
}

}  // namespace aw
