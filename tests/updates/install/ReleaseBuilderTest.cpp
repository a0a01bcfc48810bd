/*
 * Builds small releases into a temporary server folder and reads them back through the engine's
 * own parsing, decompression, hashing, signature and validation code. Each test fills tree_ first,
 * because the helpers read from it and need it to hold a value. What the builder keeps in memory
 * is compared with what it stored, so an error in either shows up. The tests go from the signed
 * channel to objects, patches and deltas, then to packs, and last to a client folder installed
 * straight from the tree.
 */
#include "support/ReleaseBuilder.h"
#include "support/SymbolicLinks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/FileModes.h"
#include "support/ReadAll.h"
#include "support/TempDir.h"
#include "support/TestSigner.h"
#include "updates/format/Format.h"
#include "updates/format/FormatJson.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Sha256.h"
#include "updates/trust/Signing.h"
#include "updates/trust/TarReader.h"
#include "updates/trust/Validate.h"
#include "updates/trust/Zstd.h"

namespace aw::test {
namespace {

constexpr const char* kV1 = "2024.5.17.1";
constexpr const char* kV2 = "2024.5.18.1";

// The engine's reading of what the builder wrote: every file must pass the
// checks that the installer makes.
class ReleaseBuilderTest : public ::testing::Test {
protected:
    // Gives the bytes exactly as stored, so compressed documents come back still compressed.
    Bytes Server(std::string_view path) const {
        return FileSystem::ReadAllBytes(tree_->PathOf(path));
    }

    template <class Document>
    Document Compressed(std::string_view path) const {
        // The limit of 1 << 28, or 268,435,456 bytes, only has to be large enough, as the callers
        // do not know the document's real size.
        return Format::Read<Document>(Zstd::Decompress(Server(path), 1 << 28));
    }

    // Size and hash are those of the stored bytes. For a manifest or a delta that means the
    // compressed form, which Compressed has to unpack before parsing.
    void ExpectPinned(const FileRef& ref) const {
        const Bytes bytes = Server(ref.Path);
        EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), ref.Size) << ref.Path;
        EXPECT_EQ(Sha256Hex(bytes), ref.Sha256) << ref.Path;
    }

    // Release path -> content of every regular file in a pack.
    std::map<std::string, std::string> PackContent(const PackRef& pack) const {
        const Bytes bytes = Server("packs/" + pack.Sha256);
        TarReader reader(Zstd::Decompress(std::make_unique<MemoryReadStream>(bytes)));
        std::map<std::string, std::string> files;
        // The content belongs to the entry that Next has just returned, so it is read before
        // moving on. A name that came twice would keep only its last content, so the map's size
        // counts distinct paths.
        while (const auto entry = reader.Next()) {
            files[entry->Name] = std::string(AsText(ReadAll(reader.Data())));
        }
        return files;
    }

    TempDir temp_;
    // Empty until a test builds its own releases. Declared after temp_, it is destroyed before the
    // folder it points into.
    std::optional<ReleaseTree> tree_;
};

TEST_F(ReleaseBuilderTest, WritesASignedChannelWhoseEveryFileIsPinnedAndValid) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    // The folder's "bin/game" must come out as Exec in the manifest, which needs a file system
    // that can hold the bit.
    if (!FileSystem::HasExecutableBits()) {
        GTEST_SKIP() << "Windows files have no executable bits: any file may be started";
    }
    const std::string folder = temp_ / "release";
    FileSystem::CreateDirectories(folder + "/bin");
    FileSystem::WriteAllBytes(folder + "/bin/game", AsBytes("executable"));
    FileSystem::SetExecutable(folder + "/bin/game", true);
    // The target is relative to "bin", and the manifest must keep it as written: "game", not
    // "bin/game".
    FileSystem::CreateSymlink("game", folder + "/bin/current");
    // The second release joins the files of a folder on disk with files given inline. It drops
    // "old.txt" and changes "data/x" from "one" to "two".
    tree_.emplace(ReleaseBuilder{
        .Releases = {{.Version = kV1, .Files = {{"old.txt", "old"}, {"data/x", "one"}}},
                     {.Version = kV2,
                      .Folder = folder,
                      .Files = {{"data/x", "two"}, {"empty", ""}},
                      .Seeds = {"data/x"},
                      .Notes = "notes"}},
        .Platforms = {"linux-x64", "win-x64"},
        .Launcher = LauncherBuild{"1.2.3", {{"ashfenwarden", "launcher"}}}}
                      .Build(temp_ / "server"));

    // The signature covers these exact bytes, so they are verified as read and only then parsed.
    // Writing the parsed channel out again might give other bytes.
    const Bytes channel_bytes = Server(Format::ChannelPath("stable"));
    const auto signature = Format::Read<SignatureFile>(Server(Format::SignaturePath("stable")));
    EXPECT_TRUE(Signing::Verify(channel_bytes, signature, TestSigner::Development().Keys()));
    const auto channel = Format::Read<ChannelFile>(channel_bytes);
    EXPECT_EQ(channel, tree_->Channel());
    EXPECT_NO_THROW(Validate::Channel(channel));
    // No serial is set on the builder; with two releases the channel gets 2.
    EXPECT_EQ(channel.Serial, 2);
    for (const std::string platform : {"linux-x64", "win-x64"}) {
        ExpectPinned(channel.Manifests.at(platform));
        // Deltas are keyed by platform and then by the version they start from, here the first
        // release.
        ExpectPinned(channel.Deltas.at(platform).at(kV1));
        ExpectPinned(channel.Launcher->Platforms.at(platform));
        const auto manifest = Compressed<Manifest>(channel.Manifests.at(platform).Path);
        EXPECT_EQ(manifest, tree_->ManifestOf(kV2, platform));
        EXPECT_NO_THROW(Validate::Manifest(manifest, platform, kV2));
    }
    ExpectPinned(*channel.Notes);
    EXPECT_EQ(AsText(Server(channel.Notes->Path)), "notes");

    const FileMap& files = *tree_->ManifestOf(kV2).Files;
    // The bit comes from the file's mode on disk, as the builder's input names no executables
    // here.
    EXPECT_EQ(files.at("bin/game").Exec, true);
    EXPECT_EQ(files.at("bin/current").Link, "game");
    EXPECT_EQ(files.at("data/x").Seed, true);
    // An empty file still has its entry, with size 0.
    EXPECT_EQ(files.at("empty").Size, 0);
    EXPECT_FALSE(files.contains("old.txt"));
}

TEST_F(ReleaseBuilderTest, ObjectsPatchesAndDeltasRebuildTheFiles) {
    // Each path is one case: "a" changes, "b" goes, "c" stays the same, and "d" is new but has the
    // content that "a" had before.
    tree_.emplace(ReleaseBuilder{
        .Releases = {{.Version = kV1, .Files = {{"a", "first a"}, {"b", "b"}, {"c", "same"}}},
                     {.Version = kV2,
                      .Files = {{"a", "second a"}, {"c", "same"}, {"d", "first a"}}}}}
                      .Build(temp_ / "server"));

    for (const auto& [path, entry] : *tree_->ManifestOf(kV2).Files) {
        // An object is named by the hash of its unpacked content, while Z is the size of its
        // compressed form. Both are checked here, along with the unpacked hash.
        const Bytes object = Server(Format::ObjectPath(entry.Sha256));
        EXPECT_EQ(static_cast<std::int64_t>(object.size()), entry.Z);
        EXPECT_EQ(Sha256Hex(Zstd::Decompress(object, entry.Size)), entry.Sha256);
    }
    const FileEntry& old_a = tree_->Entry(kV1, "a");
    const FileEntry& new_a = tree_->Entry(kV2, "a");
    ASSERT_TRUE(new_a.Patches.has_value());
    // A patch is named by the old and the new content hash. The entry's Patches map has the old
    // hash as key and the patch's stored size as value.
    const Bytes patch = Server("patches/" + old_a.Sha256 + "-" + new_a.Sha256);
    EXPECT_EQ(new_a.Patches->at(old_a.Sha256), static_cast<std::int64_t>(patch.size()));
    EXPECT_EQ(AsText(Zstd::ApplyPatch(AsBytes("first a"), patch, new_a.Size)), "second a");
    // Unchanged content needs no patch, so the map is absent rather than empty.
    EXPECT_FALSE(tree_->Entry(kV2, "c").Patches.has_value());

    const auto delta = Compressed<DeltaManifest>(Format::DeltaPath(kV2, "linux-x64", kV1));
    EXPECT_NO_THROW(Validate::Delta(delta, "linux-x64", kV2, kV1));
    std::vector<std::string> changed;
    // A delta goes by path, not by content: "d" is listed although the first release already had
    // those bytes under "a", and "c" is left out.
    for (const auto& [path, entry] : *delta.Changed) {
        changed.push_back(path);
        EXPECT_EQ(entry, tree_->Entry(kV2, path));
    }
    EXPECT_EQ(changed, (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(delta.Removed, std::vector<std::string>{"b"});
}

TEST_F(ReleaseBuilderTest, PacksCarryTheirShareOfTheFilesWithData) {
    // Seven files and a link, of which five belong in the packs: "empty" and the link have no data
    // to carry, and "out" is left out by name.
    tree_.emplace(ReleaseBuilder{.Releases = {{.Version = kV1,
                                               .Files = {{"1", "a"},
                                                         {"2", "b"},
                                                         {"3", "c"},
                                                         {"4", "d"},
                                                         {"5", "e"},
                                                         {"empty", ""},
                                                         {"out", "o"}},
                                               .Links = {{"link", "1"}}}},
                                 .Packs = {.Count = 2, .LeftOut = {"out"}}}
                      .Build(temp_ / "server"));

    const std::vector<PackRef>& packs = *tree_->ManifestOf(kV1).Packs;
    ASSERT_EQ(packs.size(), 2u);
    std::map<std::string, std::string> packed;
    for (const PackRef& pack : packs) {
        const Bytes bytes = Server("packs/" + pack.Sha256);
        EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), pack.Size);
        const auto content = PackContent(pack);
        EXPECT_EQ(static_cast<std::int32_t>(content.size()), pack.Files);
        // Size is that of the stored pack, Unpacked the sum of its files' contents without the
        // archive's own headers and padding.
        std::int64_t unpacked = 0;
        for (const auto& [path, data] : content) {
            unpacked += static_cast<std::int64_t>(data.size());
            packed[path] = data;
        }
        EXPECT_EQ(unpacked, pack.Unpacked);
    }
    // How the files are divided is left open; only both packs together must hold exactly these
    // five.
    EXPECT_EQ(packed, (std::map<std::string, std::string>{
                          {"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}}));
}

TEST_F(ReleaseBuilderTest, InstallLeavesTheFolderAsAnUpdateWould) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    tree_.emplace(ReleaseBuilder{.Releases = {{.Version = kV1,
                                               .Files = {{"bin/game", "g"}, {"data/a", "a"}},
                                               .Links = {{"current", "bin/game"}},
                                               .Exec = {"bin/game"}}},
                                 .Serial = 9}
                      .Build(temp_ / "server"));
    const std::string client = temp_ / "client";

    const InstalledState state = tree_->Install(client, kV1);

    EXPECT_EQ(Installer::ReadInstalled(client), state);
    // The installed state does not take over the builder's serial of 9: for this single release it
    // records 1.
    EXPECT_EQ(state.Serial, 1);
    EXPECT_EQ(state.Files, tree_->ManifestOf(kV1).Files);
    EXPECT_EQ(state.Installed.OffsetMinutes, 0);
    EXPECT_EQ(AsText(FileSystem::ReadAllBytes(client + "/data/a")), "a");
    EXPECT_EQ(FileSystem::ReadLink(client + "/current"), "bin/game");
    // The owner's bit alone would not be enough here.
    EXPECT_TRUE(FileModes::ExecutableByAll(client + "/bin/game"));
}

}  // namespace
}  // namespace aw::test
