#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updates/format/ChannelFile.h"
#include "updates/format/FileEntry.h"
#include "updates/format/InstalledState.h"
#include "updates/format/Manifest.h"

namespace aw::test {

// The files of one release as the builder read them.
struct ReleaseFiles {
    std::string Version;
    std::int64_t Serial = 0;
    std::map<std::string, std::string> Files;  // release path -> content
    std::map<std::string, std::string> Links;  // release path -> target text
    std::set<std::string> Exec;                // files to be executable
};

// An update server tree that ReleaseBuilder wrote, with what tests need to
// know about it and the damage they do to it after signing.
class ReleaseTree {
public:
    ReleaseTree(std::string folder, ChannelFile channel, std::vector<Manifest> manifests,
                std::vector<ReleaseFiles> releases);

    // The server's root folder, for FakeUpdateServer.
    const std::string& Folder() const noexcept { return folder_; }
    // The local file of a server path ("releases/1.2.3.4/notes.md").
    std::string PathOf(std::string_view server_path) const;
    // The signed channel file as written.
    const ChannelFile& Channel() const noexcept { return channel_; }
    // The manifest of `version` for `platform` (empty: the first platform).
    const Manifest& ManifestOf(std::string_view version, std::string_view platform = {}) const;
    // One entry of that manifest. Throws std::out_of_range for an unknown path.
    const FileEntry& Entry(std::string_view version, std::string_view path) const;

    // Inverts one byte of a server file (the last one when `offset` is past
    // the end).
    void ChangeByte(std::string_view server_path, std::int64_t offset = 0) const;
    // Deletes a server file.
    void Remove(std::string_view server_path) const;
    // Writes a server file, replacing it.
    void Write(std::string_view server_path, std::span<const std::byte> bytes) const;

    // Puts `version` into the client folder as an update would leave it: its
    // files, executable bits and links, and ".aw/installed.json" (schema 1,
    // the release's serial, the first platform, now, the manifest's files, no
    // previous release). Returns the state written.
    InstalledState Install(const std::string& folder, std::string_view version) const;

private:
    const ReleaseFiles& Release(std::string_view version) const;

    std::string folder_;
    ChannelFile channel_;
    std::vector<Manifest> manifests_;
    std::vector<ReleaseFiles> releases_;
};

}  // namespace aw::test
