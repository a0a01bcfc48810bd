#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/ReleaseTree.h"
#include "support/TestSigner.h"
#include "updates/base/Bytes.h"
#include "updates/format/ChannelFile.h"
#include "updates/format/Manifest.h"
#include "updates/format/RawJson.h"

namespace aw::test {

// One release: its version and its files.
struct ReleaseInput {
    std::string Version{};
    // A folder whose content makes the release, read recursively: regular
    // files (with the owner's execute bit: "exec") and symbolic links (link
    // entries with their target text). Empty: no folder.
    std::string Folder{};
    // Files on top of the folder's: release path -> content.
    std::map<std::string, std::string> Files{};
    // Link entries on top of the folder's: release path -> target text.
    std::map<std::string, std::string> Links{};
    std::set<std::string> Seeds{};  // paths published with "seed"
    std::set<std::string> Exec{};   // paths published with "exec", besides the folder's
    // The bytes of "releases/<version>/notes.md"; none: the release has none.
    std::optional<std::string> Notes{};
};

// How each manifest's packs are made: its regular files of at least one byte
// (a pack entry without data is refused by the engine), in ordinal order of
// their paths, cut into Count runs of about the same length.
struct PackLayout {
    int Count = 0;                    // packs per manifest; 0: none
    std::set<std::string> LeftOut{};  // paths that no pack carries
};

// A launcher build that the channel offers: a zstd tar of Files at
// "launcher/<version>/<platform>.tar.zst" for each platform of the builder.
struct LauncherBuild {
    std::string Version{};                       // three numbers
    std::map<std::string, std::string> Files{};  // archive name -> content
};

// A description of releases that Build turns into a complete update server
// tree, signed like a real one: channel file and signature, full manifests
// and deltas (zstd JSON), objects, patch-from patches between consecutive
// releases, packs, notes and launcher builds. The members are the knobs that
// tests turn; designated initializers read best:
//   ReleaseBuilder{.Releases = {{.Version = "2024.5.17.1", .Files = {{"a", "x"}}}},
//                  .Packs = {.Count = 2}}.Build(temp / "server")
// Release number n (counted from 1) has the serial n; objects and patches are
// made on all cores, so releases of many thousands of files build quickly.
struct ReleaseBuilder {
    std::vector<ReleaseInput> Releases{};                // in order; the channel offers the last
    std::vector<std::string> Platforms = {"linux-x64"};  // one manifest (and delta) for each
    PackLayout Packs = PackLayout();  // "= PackLayout()": GCC 12 warns wrongly about "{}" here
    // A delta from each release to the next; the channel lists the one that
    // leads to its release from the one before.
    bool Deltas = true;
    // A patch for each file that changed from one release to the next.
    bool Patches = true;
    // The channel's serial; none: the serial of its release.
    std::optional<std::int64_t> Serial{};
    bool Required = false;
    std::int32_t RemindMinutes = 60;
    std::optional<RawJson> Login{};
    std::optional<RawJson> UpdateUrl{};
    std::optional<LauncherBuild> Launcher{};
    // The key that signs the channel file; none: the development key.
    std::optional<TestSigner> Signer{};
    // Changes each manifest (every release and platform) before it is
    // written; deltas are made from the changed manifests.
    std::function<void(Manifest&)> EditManifest{};
    // Changes the channel file before it is signed.
    std::function<void(ChannelFile&)> EditChannel{};
    // Server files written in place of the builder's (or beside them) before
    // the channel pins them: server path -> bytes.
    std::map<std::string, Bytes> Replace{};

    // Writes the tree into `folder` (created when missing). Throws
    // std::runtime_error and the engine's errors when a file cannot be made.
    ReleaseTree Build(const std::string& folder) const;
};

}  // namespace aw::test
