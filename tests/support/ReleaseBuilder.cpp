/*
 * Turns a description of releases into a folder laid out like an update server, with a signed
 * channel file on top. Build loads each release into memory, then writes objects, patches, packs
 * and manifests, then deltas and the extra files. The channel comes last because it pins files by
 * the digest and size they have on disk, so whatever it names must already stand there in its
 * final form. Releases, digests, patches and uses are vectors that share one index, the release's
 * place in the description; manifests add the platform to it.
 */
#include "support/ReleaseBuilder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "support/FileText.h"
#include "support/ParallelFor.h"
#include "support/TarBuilder.h"
#include "support/ZstdEncode.h"
#include "updates/base/DateTimeText.h"
#include "updates/format/Format.h"
#include "updates/format/FormatJson.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Sha256.h"

namespace aw::test {
namespace {

constexpr std::string_view kCommit = "5e1ea5ed0c0ffee05e1ea5ed0c0ffee05e1ea5ed";

// Path -> SHA-256 of the content, for each release.
using Digests = std::map<std::string, std::string>;
// The patch that leads to a release's file from the file before it.
struct PatchRef {
    std::string From;  // the older file's digest
    std::int64_t Size = 0;
};
using Patches = std::map<std::string, PatchRef>;  // release path -> its patch

// Takes a path relative to the root and makes its parent folders first, so callers may write in
// any order.
void WriteServerFile(const std::string& root, std::string_view path,
                     std::span<const std::byte> bytes) {
    const std::string local = FileSystem::Join(root, path);
    FileSystem::CreateDirectories(FileSystem::Parent(local));
    FileSystem::WriteAllBytes(local, bytes);
}

// Reads the file back from disk, so it must be written already, and the digest and size are those
// of the stored bytes: for a manifest, the compressed ones.
FileRef Pin(const std::string& root, std::string path) {
    const Bytes bytes = FileSystem::ReadAllBytes(FileSystem::Join(root, path));
    return {std::move(path), Sha256Hex(bytes), static_cast<std::int64_t>(bytes.size())};
}

void ReadFolder(const std::string& folder, ReleaseFiles& files) {
    namespace fs = std::filesystem;
    // The iterator does not go into folders behind symbolic links, so such a link is recorded as a
    // link and its target's files are not.
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
        const std::string path = item.path().lexically_relative(folder).generic_string();
        // Asked before is_regular_file, which follows links: the other way round, a link to a file
        // would be loaded as a copy of that file.
        if (item.is_symlink()) {
            files.Links[path] = fs::read_symlink(item.path()).string();
        } else if (item.is_regular_file()) {
            files.Files[path] = ReadText(item.path().string());
            if ((item.status().permissions() & fs::perms::owner_exec) != fs::perms::none) {
                files.Exec.insert(path);
            }
        }
    }
}

// Content given in the description wins over the folder's at the same path, since it is assigned
// after the folder is read. Exec adds up instead: it starts with the described paths, and the
// folder's executable files join them.
ReleaseFiles Load(const ReleaseInput& input, std::int64_t serial) {
    ReleaseFiles files{input.Version, serial, {}, {}, input.Exec};
    if (!input.Folder.empty()) {
        ReadFolder(input.Folder, files);
    }
    for (const auto& [path, content] : input.Files) {
        files.Files.insert_or_assign(path, content);
    }
    for (const auto& [path, target] : input.Links) {
        files.Links.insert_or_assign(path, target);
    }
    return files;
}

Digests DigestsOf(const ReleaseFiles& release) {
    Digests digests;
    for (const auto& [path, content] : release.Files) {
        digests.emplace(path, Sha256Hex(AsBytes(content)));
    }
    return digests;
}

// Writes every distinct content once as its object; returns the objects'
// sizes by digest.
std::map<std::string, std::int64_t> WriteObjects(const std::string& root,
                                                 const std::vector<ReleaseFiles>& releases,
                                                 const std::vector<Digests>& digests) {
    std::map<std::string, std::int64_t> sizes;
    std::vector<std::pair<std::string, const std::string*>> jobs;
    for (std::size_t r = 0; r < releases.size(); ++r) {
        for (const auto& [path, content] : releases[r].Files) {
            const std::string& sha = digests[r].at(path);
            // True only for the first file with this digest, so equal contents in several paths or
            // releases make one job. The 0 is a placeholder until the compressed sizes are known.
            if (sizes.emplace(sha, 0).second) {
                jobs.emplace_back(sha, &content);
                FileSystem::CreateDirectories(
                    FileSystem::Parent(FileSystem::Join(root, Format::ObjectPath(sha))));
            }
        }
    }
    // Each job writes only its own element, so the threads need no lock; the shared map is filled
    // in after they have ended.
    std::vector<std::int64_t> z(jobs.size());
    ParallelFor(jobs.size(), [&](std::size_t i) {
        const Bytes object = ZstdEncode::Compress(AsBytes(*jobs[i].second));
        FileSystem::WriteAllBytes(FileSystem::Join(root, Format::ObjectPath(jobs[i].first)),
                                  object);
        z[i] = static_cast<std::int64_t>(object.size());
    });
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        sizes[jobs[i].first] = z[i];
    }
    return sizes;
}

// Writes a patch for each file that changed between consecutive releases
// (once for each pair of contents); returns each release's patches.
std::vector<Patches> WritePatches(const std::string& root,
                                  const std::vector<ReleaseFiles>& releases,
                                  const std::vector<Digests>& digests) {
    struct Job {
        const std::string* Old;
        const std::string* New;
        std::int64_t Size = 0;
    };
    // Two paths that change from the same old content to the same new one have the same key and
    // share one patch.
    std::map<std::string, Job> jobs;  // "<old>-<new>" -> what makes it
    std::vector<std::map<std::string, std::string>> uses(releases.size());  // path -> key
    // Starts at 1: the first release has none before it and keeps an empty set of patches.
    for (std::size_t r = 1; r < releases.size(); ++r) {
        for (const auto& [path, sha] : digests[r]) {
            const auto old = digests[r - 1].find(path);
            // A path that is new in this release, or whose content stayed the same, gets no patch.
            if (old != digests[r - 1].end() && old->second != sha) {
                const std::string key = old->second + "-" + sha;
                jobs.try_emplace(key,
                                 Job{&releases[r - 1].Files.at(path), &releases[r].Files.at(path)});
                uses[r].emplace(path, key);
            }
        }
    }
    // ParallelFor hands out indexes, which a map cannot look up directly. The pointers stay valid
    // because the map is not changed any more, and each thread sets the Size of its own job only.
    std::vector<std::pair<const std::string, Job>*> list;
    for (auto& job : jobs) {
        list.push_back(&job);
    }
    ParallelFor(list.size(), [&](std::size_t i) {
        auto& [key, job] = *list[i];
        const Bytes patch = ZstdEncode::Patch(AsBytes(*job.Old), AsBytes(*job.New));
        WriteServerFile(root, "patches/" + key, patch);
        job.Size = static_cast<std::int64_t>(patch.size());
    });
    std::vector<Patches> patches(releases.size());
    for (std::size_t r = 0; r < releases.size(); ++r) {
        for (const auto& [path, key] : uses[r]) {
            // A SHA-256 digest is 64 hex digits, so a key has 64 + 1 + 64 = 129 characters and its
            // first 64 are the older file's digest.
            patches[r].emplace(path, PatchRef{key.substr(0, 64), jobs.at(key).Size});
        }
    }
    return patches;
}

FileMap Entries(const ReleaseInput& input, const ReleaseFiles& release, const Digests& digests,
                const std::map<std::string, std::int64_t>& z, const Patches& patches) {
    FileMap entries;
    // A flag that is not set is left out of the entry, not written as false.
    const auto flag = [](bool set) { return set ? std::optional(true) : std::nullopt; };
    for (const auto& [path, content] : release.Files) {
        const std::string& sha = digests.at(path);
        FileEntry entry{static_cast<std::int64_t>(content.size()),
                        sha,
                        z.at(sha),
                        flag(input.Seeds.contains(path)),
                        flag(release.Exec.contains(path)),
                        std::nullopt,
                        std::nullopt};
        if (const auto patch = patches.find(path); patch != patches.end()) {
            // At most one way to patch is offered, from the content in the release just before;
            // the size is that of the patch, not of the file.
            entry.Patches = tsl::ordered_map<std::string, std::int64_t>{
                {patch->second.From, patch->second.Size}};
        }
        entries.emplace(path, std::move(entry));
    }
    for (const auto& [path, target] : release.Links) {
        // Links come after the files and replace an entry at the same path, so a described link
        // wins over a file that the folder had there. A link has size 0 and no digest.
        entries.insert_or_assign(
            path, FileEntry{0, "", 0, std::nullopt, std::nullopt, target, std::nullopt});
    }
    return entries;
}

// Cuts the release's packable files into the layout's packs and writes them.
std::vector<PackRef> WritePacks(const std::string& root, const ReleaseFiles& release,
                                const PackLayout& layout) {
    std::vector<const std::pair<const std::string, std::string>*> packable;
    for (const auto& file : release.Files) {
        // Empty files go into no pack, and neither do those the layout leaves out; their entries
        // still stand in the manifest.
        if (!file.second.empty() && !layout.LeftOut.contains(file.first)) {
            packable.push_back(&file);
        }
    }
    // A negative count becomes 0, and there are never more packs than files, so no pack is empty.
    // With a count of 0 the loop does not run and nothing is divided by it.
    const std::size_t count = std::min<std::size_t>(std::max(layout.Count, 0), packable.size());
    std::vector<PackRef> packs;
    for (std::size_t k = 0; k < count; ++k) {
        std::vector<TarItem> items;
        std::int64_t unpacked = 0;
        // Neighbouring packs share their bound, so each file lands in exactly one: 7 files in 3
        // packs are cut at 0, 2, 4 and 7, which makes packs of 2, 2 and 3 files.
        for (std::size_t i = k * packable.size() / count; i < (k + 1) * packable.size() / count;
             ++i) {
            items.push_back(TarItem::File(packable[i]->first, packable[i]->second));
            unpacked += static_cast<std::int64_t>(packable[i]->second.size());
        }
        const Bytes pack = MakeTarZst(items);
        const std::string sha = Sha256Hex(pack);
        WriteServerFile(root, Format::PackPath(sha), pack);
        // Packs are named from 1. The first size is that of the compressed archive, while the last
        // number sums up the contents without the archive's own headers.
        packs.push_back({"pack-" + std::to_string(k + 1), sha,
                         static_cast<std::int64_t>(pack.size()),
                         static_cast<std::int32_t>(items.size()), unpacked});
    }
    return packs;
}

DeltaManifest Delta(const Manifest& from, const Manifest& to) {
    DeltaManifest delta{1,           to.Version, from.Version,
                        to.Platform, FileMap(),  std::vector<std::string>()};
    for (const auto& [path, entry] : *to.Files) {
        const auto old = from.Files->find(path);
        // Compares the entries and not just the digests; a path that the older manifest lacks
        // counts as changed too.
        if (old == from.Files->end() || old->second != entry) {
            delta.Changed->emplace(path, entry);
        }
    }
    for (const auto& [path, entry] : *from.Files) {
        if (!to.Files->contains(path)) {
            delta.Removed->push_back(path);
        }
    }
    // Gives the removed paths a fixed order, whatever order the older manifest holds its files in.
    std::ranges::sort(*delta.Removed);
    return delta;
}

// Manifests and deltas go through here and are stored compressed; the channel file and its
// signature are not.
template <class Document>
void WriteCompressed(const std::string& root, std::string_view path, const Document& document) {
    WriteServerFile(root, path, ZstdEncode::Compress(Format::Write(document)));
}

// Objects, patches, packs and one manifest per release and platform, in that
// order (release-major).
std::vector<Manifest> WriteManifests(const ReleaseBuilder& description, const std::string& root,
                                     const std::vector<ReleaseFiles>& releases) {
    std::vector<Digests> digests;
    for (const ReleaseFiles& release : releases) {
        digests.push_back(DigestsOf(release));
    }
    // Objects come before the manifests because each entry states its object's compressed size.
    const auto z = WriteObjects(root, releases, digests);
    // Without patches each release still gets an empty set, so that patches[r] below holds in both
    // cases.
    const auto patches = description.Patches ? WritePatches(root, releases, digests)
                                             : std::vector<Patches>(releases.size());
    std::vector<Manifest> manifests;
    for (std::size_t r = 0; r < releases.size(); ++r) {
        const FileMap entries =
            Entries(description.Releases[r], releases[r], digests[r], z, patches[r]);
        // Packs and entries are made once for a release and then repeated in the manifest of each
        // platform.
        const std::vector<PackRef> packs = WritePacks(root, releases[r], description.Packs);
        for (const std::string& platform : description.Platforms) {
            Manifest manifest{1,
                              releases[r].Version,
                              platform,
                              std::string(kCommit),
                              std::string(kCommit),
                              entries,
                              packs};
            // The edit comes before the manifest is written and kept, so the file on disk, the
            // deltas and the tree that Build returns all show it. Files and packs are on disk by
            // then and do not change with it.
            if (description.EditManifest) {
                description.EditManifest(manifest);
            }
            WriteCompressed(root, Format::ManifestPath(releases[r].Version, platform), manifest);
            manifests.push_back(std::move(manifest));
        }
    }
    return manifests;
}

void WriteDeltas(const ReleaseBuilder& description, const std::string& root,
                 const std::vector<Manifest>& manifests) {
    const std::size_t platforms = description.Platforms.size();
    for (std::size_t r = 1; r < description.Releases.size(); ++r) {
        for (std::size_t p = 0; p < platforms; ++p) {
            // The manifests lie release by release: with 2 platforms, release 1 on platform 1 is
            // at 1 * 2 + 1 = 3, and the one before it at 0 * 2 + 1 = 1.
            WriteCompressed(
                root,
                Format::DeltaPath(description.Releases[r].Version, description.Platforms[p],
                                  description.Releases[r - 1].Version),
                Delta(manifests[(r - 1) * platforms + p], manifests[r * platforms + p]));
        }
    }
}

void WriteExtras(const ReleaseBuilder& description, const std::string& root) {
    for (const ReleaseInput& release : description.Releases) {
        if (release.Notes) {
            WriteServerFile(root, Format::NotesPath(release.Version), AsBytes(*release.Notes));
        }
    }
    if (description.Launcher) {
        std::vector<TarItem> items;
        for (const auto& [name, content] : description.Launcher->Files) {
            items.push_back(TarItem::File(name, content));
        }
        const Bytes build = MakeTarZst(items);
        // Each platform gets the same archive, under a path of its own.
        for (const std::string& platform : description.Platforms) {
            WriteServerFile(root, Format::LauncherPath(description.Launcher->Version, platform),
                            build);
        }
    }
    // Replacements come last here, so they overwrite what was written before, and they come before
    // the channel is made, which then pins the replaced bytes. A replacement for the channel file
    // or its signature would itself be overwritten when those are written.
    for (const auto& [path, bytes] : description.Replace) {
        WriteServerFile(root, path, bytes);
    }
}

ChannelFile MakeChannel(const ReleaseBuilder& description, const std::string& root,
                        std::int64_t release_serial) {
    const ReleaseInput& last = description.Releases.back();
    ChannelFile channel;
    channel.Schema = 1;
    channel.Channel = "stable";
    // Without a serial of its own the channel takes the last release's, which is the number of
    // releases.
    channel.Serial = description.Serial.value_or(release_serial);
    channel.Version = last.Version;
    // A fixed time, so that the channel does not depend on when the tree is built.
    channel.Published = *DateTimeText::Parse("2024-05-17T10:30:00+00:00");
    channel.Required = description.Required;
    channel.RemindMinutes = description.RemindMinutes;
    for (const std::string& platform : description.Platforms) {
        channel.Manifests.emplace(platform,
                                  Pin(root, Format::ManifestPath(last.Version, platform)));
        // Pins only the delta from the release just before the last; the earlier deltas are on
        // disk, but the channel does not name them. A single release has none.
        if (description.Deltas && description.Releases.size() > 1) {
            const std::string& from = description.Releases[description.Releases.size() - 2].Version;
            channel.Deltas[platform].emplace(
                from, Pin(root, Format::DeltaPath(last.Version, platform, from)));
        }
    }
    if (description.Launcher) {
        channel.Launcher = LauncherRelease{description.Launcher->Version, {}};
        for (const std::string& platform : description.Platforms) {
            channel.Launcher->Platforms.emplace(
                platform, Pin(root, Format::LauncherPath(description.Launcher->Version, platform)));
        }
    }
    if (last.Notes) {
        channel.Notes = Pin(root, Format::NotesPath(last.Version));
    }
    channel.Login = description.Login;
    channel.UpdateUrl = description.UpdateUrl;
    return channel;
}

void SignChannel(const ReleaseBuilder& description, const std::string& root,
                 const ChannelFile& channel) {
    // The bytes are made once and both signed and stored: the signature covers exactly what the
    // channel file holds.
    const Bytes bytes = Format::Write(channel);
    const TestSigner signer = description.Signer.value_or(TestSigner::Development());
    WriteServerFile(root, Format::ChannelPath("stable"), bytes);
    WriteServerFile(root, Format::SignaturePath("stable"),
                    Format::Write(signer.SignatureFor(bytes)));
}

}  // namespace

ReleaseTree ReleaseBuilder::Build(const std::string& folder) const {
    // Checked before anything is written. Later steps count on it, such as taking the last release
    // for the channel.
    if (Releases.empty() || Platforms.empty()) {
        throw std::invalid_argument("a release tree needs a release and a platform");
    }
    FileSystem::CreateDirectories(folder);
    std::vector<ReleaseFiles> releases;
    for (std::size_t r = 0; r < Releases.size(); ++r) {
        // Serials count from 1, in the order of the description.
        releases.push_back(Load(Releases[r], static_cast<std::int64_t>(r + 1)));
    }
    std::vector<Manifest> manifests = WriteManifests(*this, folder, releases);
    if (Deltas) {
        WriteDeltas(*this, folder, manifests);
    }
    WriteExtras(*this, folder);
    ChannelFile channel = MakeChannel(*this, folder, releases.back().Serial);
    // Edited after the pins are made and before signing, so even a channel with altered pins
    // carries a signature that matches its bytes.
    if (EditChannel) {
        EditChannel(channel);
    }
    SignChannel(*this, folder, channel);
    return ReleaseTree(folder, std::move(channel), std::move(manifests), std::move(releases));
}

}  // namespace aw::test
