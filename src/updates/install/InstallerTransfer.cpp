#include <memory>
#include <string>

#include "updates/base/Cancellation.h"
#include "updates/base/Errors.h"
#include "updates/install/Installer.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Hashing.h"
#include "updates/trust/HashingWriter.h"

namespace aw {

namespace {

// Large enough that a file of a few hundred kilobytes takes a few reads.
constexpr std::size_t kCopyBufferSize = 256 * 1024;

[[noreturn]] void Mismatch(std::string_view path) {
    throw InvalidDataError(std::string(path) + " does not match the signed release");
}

}  // namespace

void Installer::WriteCheckedAsync(ReadableStream& source, const std::string& target,
                                  std::string_view path, const FileEntry& entry,
                                  const std::stop_token& cancel) {
    FileSystem::CreateDirectories(FileSystem::Parent(target));
    File file = File::CreateFresh(target, FileAccess::Default, cancel);
    try {
        CopyChecked(source, file, path, entry, cancel);
    } catch (const DiskFullError&) {
        // Half a file is no use to a later run, and its room is needed now.
        file.Close();
        FileSystem::TryRemoveFile(target);
        throw;
    }
    file.Close();
}

void Installer::CopyChecked(ReadableStream& source, WritableStream& file, std::string_view path,
                            const FileEntry& entry, const std::stop_token& cancel) {
    HashingWriter writer(file);
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kCopyBufferSize);
    const std::span<std::byte> chunk(buffer.get(), kCopyBufferSize);
    for (;;) {
        ThrowIfCancelled(cancel);
        const std::size_t count = source.Read(chunk);
        if (count == 0) {
            break;
        }
        // Refused as soon as it runs past the size: a stream that decompresses
        // without end must not fill the disk before it is judged.
        if (static_cast<std::int64_t>(count) > entry.Size - writer.Written()) {
            Mismatch(path);
        }
        writer.Write(chunk.first(count));
    }
    if (writer.Written() != entry.Size || writer.Hash().FinishHex() != entry.Sha256) {
        Mismatch(path);
    }
}

void Installer::DownloadPinnedAsync(std::string_view server_path, const std::string& target,
                                    std::int64_t size, const std::optional<std::string>& sha256,
                                    Meter::FileBytes& progress, const std::stop_token& cancel) {
    if (FileSystem::FileLength(target) == size &&
        (!sha256 || Hashing::Sha256File(target) == *sha256)) {
        progress.Report(size);
        return;
    }
    const std::string part = target + ".part";
    const std::int64_t before = FileSystem::FileLengthNotFollowing(part).value_or(0);
    // The source reports only what it fetches; what an earlier attempt left
    // on disk counts as done.
    if (before > 0 && before <= size) {
        progress.Report(before);
    }
    source_->DownloadAsync(server_path, part, size, progress.AsProgress(), cancel);
    const std::int64_t after = FileSystem::FileLengthNotFollowing(part).value_or(0);
    if (after > before) {
        downloaded_bytes_ += after - before;
    }
    if (after != size || (sha256 && Hashing::Sha256File(part) != *sha256)) {
        FileSystem::RemoveFile(part, cancel);
        Mismatch(server_path);
    }
    FileSystem::Move(part, target, true, cancel);
}

}  // namespace aw
