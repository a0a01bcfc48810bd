#include <memory>
#include <new>
#include <optional>
#include <string>

#include "updates/base/Cancellation.h"
#include "updates/base/Errors.h"
#include "updates/format/Format.h"
#include "updates/install/Installer.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/MappedFile.h"
#include "updates/trust/Hashing.h"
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

// The bytes of a patch's result after which the pages of the old and the new
// file used so far go back to the file system's cache.
constexpr std::size_t kPagesKept = 64 * 1024 * 1024;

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
    // A file of another length has another digest; it is never read.
    if (FileSystem::FileLength(live) != old.Size) {
        return false;
    }
    std::optional<MappedFile> base;
    try {
        if (Hashing::Sha256File(live) != old.Sha256) {
            return false;
        }
        // Mapped, not read: a big file costs the patch no memory of its own.
        base.emplace(MappedFile::OpenRead(live));
    } catch (const AccessDeniedError& error) {
        return WithoutPatch(path, error.what());
    } catch (const std::bad_alloc&) {
        return WithoutPatch(path, "no memory to map " + live);
    }
    const std::string name = old.Sha256 + "-" + entry.Sha256;
    const std::string patch_file = FileSystem::Join(download_dir, name + ".patch");
    Meter::FileBytes bytes(meter, path, patch_size);
    DownloadPinnedAsync("patches/" + name, patch_file, patch_size, std::nullopt, bytes, cancel);
    try {
        DiscardedIfRefused(
            patch_file, [&] { WritePatchedAsync(*base, patch_file, staged, path, entry, cancel); });
    } catch (const std::bad_alloc&) {
        return WithoutPatch(path, "no memory to map the patched file");
    }
    FileSystem::RemoveFile(patch_file, cancel);
    ++patched_;
    return true;
}

void Installer::WritePatchedAsync(const MappedFile& old_file, const std::string& patch_file,
                                  const std::string& staged, const std::string& path,
                                  const FileEntry& entry, const std::stop_token& cancel) {
    try {
        FileSystem::CreateDirectories(FileSystem::Parent(staged));
        // The result is built in its own file's mapping and hashed as it
        // comes: neither file is held in memory of the process's own.
        const MappedFile result = MappedFile::Create(staged, entry.Size);
        const std::span<std::byte> bytes = result.WritableBytes();
        Sha256 hash;
        std::size_t hashed = 0;
        std::size_t released = 0;
        File patch = File::OpenRead(patch_file);
        Zstd::ApplyPatchTo(old_file.Bytes(), patch, bytes, [&](std::size_t done) {
            ThrowIfCancelled(cancel);
            hash.Update(bytes.subspan(hashed, done - hashed));
            hashed = done;
            if (done - released >= kPagesKept) {
                old_file.Release();
                result.Release();
                released = done;
            }
        });
        if (hash.FinishHex() != entry.Sha256) {
            throw InvalidDataError(path + " does not match");
        }
    } catch (const InvalidDataError&) {
        FileSystem::TryRemoveFile(staged);
        throw InvalidDataError(path + ": the patched file does not match the signed release");
    } catch (...) {
        FileSystem::TryRemoveFile(staged);
        throw;
    }
}

bool Installer::WithoutPatch(std::string_view path, std::string_view reason) const {
    Log("not patching " + std::string(path) + " (" + std::string(reason) +
        "); downloading the whole file");
    return false;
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
