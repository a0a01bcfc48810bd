#include <memory>
#include <string>

#include "updates/base/Errors.h"
#include "updates/format/Format.h"
#include "updates/install/Installer.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"
#include "updates/trust/Sha256.h"
#include "updates/trust/Zstd.h"

namespace aw {

namespace {

// Runs `work` on the content of a complete download. Such a file is reused on
// its size alone, so one whose content was refused is deleted: kept, it would
// fail every later attempt without a new download.
template <class Work>
auto DiscardedIfRefused(const std::string& download, Work&& work) {
    try {
        return work();
    } catch (const InvalidDataError&) {
        FileSystem::TryRemoveFile(download);
        throw;
    } catch (const DecompressionError&) {
        FileSystem::TryRemoveFile(download);
        throw;
    } catch (const EndOfStreamError&) {
        FileSystem::TryRemoveFile(download);
        throw;
    }
}

}  // namespace

void Installer::FetchFileAsync(const std::string& folder, const std::string& files_dir,
                               const std::string& download_dir, const std::string& path,
                               const FileEntry& entry,
                               const std::optional<InstalledState>& installed, Meter& meter,
                               const std::stop_token& cancel) {
    const std::string staged = PathRules::Resolve(files_dir, path);
    FileSystem::CreateDirectories(FileSystem::Parent(staged));
    if (installed && installed->Files) {
        const auto old = installed->Files->find(path);
        if (old != installed->Files->end()) {
            const std::optional<std::int64_t> patch_size = PatchSize(entry, old->second.Sha256);
            if (patch_size &&
                FetchPatchedAsync(PathRules::Resolve(folder, path), staged, download_dir, path,
                                  entry, old->second, *patch_size, meter, cancel)) {
                return;
            }
        }
    }
    FetchObjectAsync(staged, download_dir, path, entry, meter, cancel);
}

bool Installer::FetchPatchedAsync(const std::string& live, const std::string& staged,
                                  const std::string& download_dir, const std::string& path,
                                  const FileEntry& entry, const FileEntry& old,
                                  std::int64_t patch_size, Meter& meter,
                                  const std::stop_token& cancel) {
    // A file of another length has another digest; it is never read into
    // memory, whatever its size.
    if (FileSystem::FileLength(live) != old.Size) {
        return false;
    }
    const Bytes live_bytes = FileSystem::ReadAllBytes(live);
    if (Sha256Hex(live_bytes) != old.Sha256) {
        return false;
    }
    const std::string name = old.Sha256 + "-" + entry.Sha256;
    const std::string patch_file = FileSystem::Join(download_dir, name + ".patch");
    Meter::FileBytes bytes(meter, path, patch_size);
    DownloadPinnedAsync("patches/" + name, patch_file, patch_size, std::nullopt, bytes, cancel);
    const Bytes result = DiscardedIfRefused(patch_file, [&] {
        Bytes patched =
            Zstd::ApplyPatch(live_bytes, FileSystem::ReadAllBytes(patch_file), entry.Size);
        if (Sha256Hex(patched) != entry.Sha256) {
            throw InvalidDataError(path + ": the patched file does not match the signed release");
        }
        return patched;
    });
    FileSystem::WriteAllBytes(staged, result, cancel);
    FileSystem::RemoveFile(patch_file, cancel);
    ++patched_;
    return true;
}

void Installer::FetchObjectAsync(const std::string& staged, const std::string& download_dir,
                                 const std::string& path, const FileEntry& entry, Meter& meter,
                                 const std::stop_token& cancel) {
    const std::string object = FileSystem::Join(download_dir, entry.Sha256 + ".zst");
    Meter::FileBytes bytes(meter, path, entry.Z);
    DownloadPinnedAsync(Format::ObjectPath(entry.Sha256), object, entry.Z, std::nullopt, bytes,
                        cancel);
    DiscardedIfRefused(object, [&] {
        const auto content = Zstd::Decompress(std::make_unique<File>(File::OpenRead(object)));
        WriteCheckedAsync(*content, staged, path, entry, cancel);
    });
    FileSystem::RemoveFile(object, cancel);
}

}  // namespace aw
