#include "updates/launch/SelfUpdate.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "updates/base/Cancellation.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"
#include "updates/trust/TarReader.h"
#include "updates/trust/Zstd.h"

namespace aw {

namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;

[[noreturn]] void Refuse(std::string_view name, std::string_view reason) {
    // The name comes from the archive and may be any bytes; messages stay text.
    throw InvalidDataError("launcher pack: " + Unicode::Printable(name) + " " +
                           std::string(reason));
}

// The pack is flat: one folder of plain file names, unique ignoring case, so
// that it unpacks the same on every file system.
class EntryRules {
public:
    // Throws the refusal of the first rule that `entry` breaks, and counts its
    // name and length.
    void Check(const TarReader::Entry& entry) {
        if (entry.Type != TarReader::EntryType::RegularFile || !entry.HasData) {
            Refuse(entry.Name, "is not a regular file");
        }
        if (entry.Name.find('/') != std::string::npos || PathRules::Problem(entry.Name)) {
            Refuse(entry.Name, "is not a plain file name");
        }
        if (entry.Name.starts_with('.') || !seen_.insert(Unicode::CaseKey(entry.Name)).second) {
            Refuse(entry.Name, "is refused or there twice");
        }
        // Compared this way round, a huge declared size cannot overflow.
        if (entry.Size > SelfUpdate::kLargestUnpacked - total_) {
            throw InvalidDataError("launcher pack: more than " +
                                   Decimal(SelfUpdate::kLargestUnpacked) + " bytes");
        }
        total_ += entry.Size;
    }

    bool Holds(std::string_view name) const { return seen_.contains(Unicode::CaseKey(name)); }

private:
    std::unordered_set<std::string> seen_;
    std::int64_t total_ = 0;
};

void Write(TarReader& reader, const TarReader::Entry& entry, const std::string& path,
           std::span<std::byte> buffer, const std::stop_token& cancel) {
    File file = File::CreateFresh(path, FileAccess::Default, cancel);
    const std::int64_t written = CopyStream(reader.Data(), file, buffer, cancel);
    file.Close();
    if (written != entry.Size) {
        Refuse(entry.Name, "is cut short");
    }
    FileSystem::SetExecutable(path, true);
}

}  // namespace

std::vector<std::string> SelfUpdate::UnpackAsync(std::unique_ptr<ReadableStream> archive,
                                                 const std::string& folder,
                                                 std::string_view platform,
                                                 const std::stop_token& cancel) {
    TarReader reader(Zstd::Decompress(std::move(archive)));
    EntryRules rules;
    std::vector<std::string> names;
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kCopyBufferSize);
    for (;;) {
        ThrowIfCancelled(cancel);
        const std::optional<TarReader::Entry> entry = reader.Next();
        if (!entry) {
            break;
        }
        rules.Check(*entry);
        Write(reader, *entry, FileSystem::Join(folder, entry->Name),
              std::span(buffer.get(), kCopyBufferSize), cancel);
        names.push_back(entry->Name);
    }
    const std::string executable = ExecutableName(platform);
    if (!rules.Holds(executable)) {
        throw InvalidDataError("launcher pack: no " + executable);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace aw
