/*
 * Maps server paths to local files under one root folder, where tests can damage, delete or
 * replace them. The channel, manifests and release contents are held in memory and stay as the
 * constructor received them, so after ChangeByte, Remove or Write the lookups still describe the
 * tree as it was built. Install takes its files from that memory too, so damage done to the server
 * files does not reach the folder it fills.
 */
#include "support/ReleaseTree.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "updates/base/DateTimeOffset.h"
#include "updates/format/FormatJson.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw::test {

ReleaseTree::ReleaseTree(std::string folder, ChannelFile channel, std::vector<Manifest> manifests,
                         std::vector<ReleaseFiles> releases)
    : folder_(std::move(folder)),
      channel_(std::move(channel)),
      manifests_(std::move(manifests)),
      releases_(std::move(releases)) {}

std::string ReleaseTree::PathOf(std::string_view server_path) const {
    return FileSystem::Join(folder_, server_path);
}

// With an empty platform the first manifest of the version wins, so the result depends on the
// order of the manifests given to the constructor. The reference points into this object and must
// not outlive it.
const Manifest& ReleaseTree::ManifestOf(std::string_view version, std::string_view platform) const {
    for (const Manifest& manifest : manifests_) {
        if (manifest.Version == version && (platform.empty() || manifest.Platform == platform)) {
            return manifest;
        }
    }
    throw std::out_of_range("no manifest of " + std::string(version) + " " + std::string(platform));
}

const FileEntry& ReleaseTree::Entry(std::string_view version, std::string_view path) const {
    return ManifestOf(version).Files->at(std::string(path));
}

void ReleaseTree::ChangeByte(std::string_view server_path, std::int64_t offset) const {
    const std::string path = PathOf(server_path);
    Bytes bytes = FileSystem::ReadAllBytes(path);
    if (bytes.empty()) {
        throw std::invalid_argument(path + " has no byte to change");
    }
    // A negative offset turns into a huge unsigned value and so also ends at the last byte: in a
    // file of 10 bytes, offset 3 picks index 3, while 10 and -1 both pick index 9.
    const auto index = std::min(static_cast<std::size_t>(offset), bytes.size() - 1);
    // Inverting all eight bits gives a different byte whatever was there (0x41 becomes 0xBE), and
    // the file keeps its length. A second call with the same offset restores it.
    bytes[index] = ~bytes[index];
    FileSystem::WriteAllBytes(path, bytes);
}

void ReleaseTree::Remove(std::string_view server_path) const {
    FileSystem::RemoveFile(PathOf(server_path));
}

void ReleaseTree::Write(std::string_view server_path, std::span<const std::byte> bytes) const {
    const std::string path = PathOf(server_path);
    FileSystem::CreateDirectories(FileSystem::Parent(path));
    FileSystem::WriteAllBytes(path, bytes);
}

const ReleaseFiles& ReleaseTree::Release(std::string_view version) const {
    const auto found = std::ranges::find(releases_, version, &ReleaseFiles::Version);
    if (found == releases_.end()) {
        throw std::out_of_range("no release " + std::string(version));
    }
    return *found;
}

InstalledState ReleaseTree::Install(const std::string& folder, std::string_view version) const {
    const ReleaseFiles& release = Release(version);
    const PathRules::Resolver in_folder(folder);
    for (const auto& [path, content] : release.Files) {
        const std::string target = in_folder.Resolve(path);
        FileSystem::CreateDirectories(FileSystem::Parent(target));
        FileSystem::WriteAllBytes(target, AsBytes(content));
        if (release.Exec.contains(path)) {
            FileSystem::SetExecutable(target, true);
        }
    }
    // Links come after the files, so no file above is written through a link that this call made.
    for (const auto& [path, link] : release.Links) {
        const std::string target = in_folder.Resolve(path);
        FileSystem::CreateDirectories(FileSystem::Parent(target));
        FileSystem::CreateSymlink(link, target);
    }
    const Manifest& manifest = ManifestOf(version);
    InstalledState state{1,
                         std::string(version),
                         release.Serial,
                         manifest.Platform,
                         DateTimeOffset::UtcNow(),
                         manifest.Files,
                         std::nullopt};
    FileSystem::CreateDirectories(FileSystem::Parent(Installer::InstalledPath(folder)));
    // The state goes last: if a file or link above throws, no state naming this version has been
    // written.
    Installer::WriteAtomic(Installer::InstalledPath(folder), Format::Write(state));
    return state;
}

}  // namespace aw::test
