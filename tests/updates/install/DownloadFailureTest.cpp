/*
 * Downloads from a fake update server are made to go wrong here, through damaged objects, patches
 * and packs, and the installer's answer is checked. A test serves a release, takes a plan with
 * CheckOnly, which also empties the server's request list, and then runs Download on that plan.
 * The damage may come before or after the check, as long as it is in place when Download starts.
 * The assertions then look at the error and its message, at what is left in the staging folder,
 * and at which paths were requested. Two parameterized suites run one body over tables of damaged
 * objects and of hand-made packs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DownloadFixture.h"
#include "support/ExpectThrows.h"
#include "support/TarBuilder.h"
#include "support/ZstdEncode.h"
#include "updates/base/Errors.h"
#include "updates/trust/Sha256.h"

namespace aw::test {
namespace {

std::string RandomText(std::size_t size, std::uint32_t seed) {
    return std::string(AsText(RandomBytes(size, seed)));
}

// The substituted object is valid zstd of the expected compressed size, so neither a size check
// nor the decompressor can catch it. What gives it away is the digest of the unpacked file, which
// is why the message names the release path and not the object's path.
TEST_F(DownloadTest, AnObjectOfOtherContentIsRefusedAndFetchedAfreshNextTime) {
    const std::string content = RandomText(5000, 1);
    Serve({.Releases = {{.Version = kV1, .Files = {{"data/x.bin", content}, {"a.txt", "a"}}}}});
    const std::string object = ObjectOf(kV1, "data/x.bin");
    const Bytes original = FileSystem::ReadAllBytes(tree_->PathOf(object));
    // Incompressible content of the same length compresses to the same length.
    const Bytes other = ZstdEncode::Compress(RandomBytes(5000, 2));
    // With another size the download would fail earlier with the object's own message, as in the
    // "Shorter" and "Longer" cases, and the check on the unpacked content would go untested.
    ASSERT_EQ(other.size(), original.size());
    tree_->Write(object, other);
    const UpdatePlan plan = CheckOnly();

    ExpectThrows<InvalidDataError>([&] { Download(plan); },
                                   "data/x.bin does not match the signed release");
    EXPECT_TRUE(FileSystem::FileExists(StagedFile(kV1, "data/x.bin"))) << "the wrong file stays";
    EXPECT_FALSE(
        Installer::Verified(StagedFile(kV1, "data/x.bin"), tree_->Entry(kV1, "data/x.bin")));
    // The wrong file may stay staged because Verified rejects it, but the compressed copy must be
    // gone, so that the next attempt requests the object anew.
    EXPECT_FALSE(FileSystem::EntryExists(
        DownloadFile(kV1, tree_->Entry(kV1, "data/x.bin").Sha256 + ".zst")));

    tree_->Write(object, original);
    // Forgets the failed attempt's requests, so that the count of 1 below belongs to the second
    // download alone.
    server_->ClearRequests();
    Download(plan);
    EXPECT_EQ(Staged(kV1).at("data/x.bin"), content);
    EXPECT_EQ(Requested(object).size(), 1u);
}

// One way to spoil an object, with the failure it must cause. Damage is a plain function pointer,
// so the lambdas in the table cannot capture anything and get all they need as arguments.
struct BadObject {
    const char* Name;
    // Damages the object at `local` (the server's file) or adds a fault to
    // the server for `path`.
    void (*Damage)(const ReleaseTree& tree, FakeUpdateServer& server, const std::string& path);
    bool Decompression;  // a DecompressionError; otherwise InvalidDataError
    // The message; "<object>" stands for the object's server path.
    const char* Message;
};

class DownloadBadObjectTest : public DownloadTest,
                              public ::testing::WithParamInterface<BadObject> {};

TEST_P(DownloadBadObjectTest, FailsTheDownloadAndLeavesNoPartialObject) {
    Serve({.Releases = {{.Version = kV1, .Files = {{"data/x.bin", Compressible(20000, 1)}}}}});
    const std::string object = ObjectOf(kV1, "data/x.bin");
    // The damage is done after Serve, so the manifest still describes the intact object.
    GetParam().Damage(*tree_, *server_, object);
    const UpdatePlan plan = CheckOnly();

    std::string message = GetParam().Message;
    if (const auto at = message.find("<object>"); at != std::string::npos) {
        // 8 is the length of "<object>". A message without the placeholder, such as "Unknown frame
        // descriptor", is compared as it stands.
        message.replace(at, 8, object);
    }
    // The exception type is a template argument and can't be picked at run time, hence the two
    // branches.
    if (GetParam().Decompression) {
        ExpectThrows<DecompressionError>([&] { Download(plan); }, message);
    } else {
        ExpectThrows<InvalidDataError>([&] { Download(plan); }, message);
    }
    const std::string local = DownloadFile(kV1, tree_->Entry(kV1, "data/x.bin").Sha256 + ".zst");
    EXPECT_FALSE(FileSystem::EntryExists(local));
    // The ".part" name is checked as well, since a leftover under either name would be a partial
    // object.
    EXPECT_FALSE(FileSystem::EntryExists(local + ".part"));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DownloadBadObjectTest,
    ::testing::Values(
        BadObject{"Shorter",
                  [](const ReleaseTree& tree, FakeUpdateServer&, const std::string& path) {
                      Bytes bytes = FileSystem::ReadAllBytes(tree.PathOf(path));
                      bytes.pop_back();
                      tree.Write(path, bytes);
                  },
                  false, "<object> does not match the signed release"},
        BadObject{"Longer",
                  [](const ReleaseTree& tree, FakeUpdateServer&, const std::string& path) {
                      Bytes bytes = FileSystem::ReadAllBytes(tree.PathOf(path));
                      bytes.push_back(std::byte{0});
                      tree.Write(path, bytes);
                  },
                  false, "<object> does not match the signed release"},
        BadObject{"WrongBytes",
                  [](const ReleaseTree&, FakeUpdateServer& server, const std::string& path) {
                      // Unlike the two cases above, this one gets as far as the decompressor: the
                      // message is zstd's own for data that does not begin with a known frame
                      // header.
                      server.AddFault(path, {.WrongBytes = true});
                  },
                  true, "Unknown frame descriptor"}),
    [](const auto& test) { return std::string(test.param.Name); });

// The patch applies without error but produces the wrong file, so the refusal has to come from the
// digest of the result. Unlike the wrong file unpacked from an object, the patched file does not
// stay in staging.
TEST_F(DownloadTest, APatchThatGivesOtherContentFailsWithoutFallingBackAndIsFetchedAgain) {
    const std::string old_game = Compressible(100000, 1);
    std::string new_game = old_game;
    new_game.replace(5000, 7, "changed");
    std::string wrong_game = old_game;
    // "changed" and "damaged" both have 7 letters and replace 7 bytes, so all three games are
    // 100000 bytes long and the size of the result gives nothing away.
    wrong_game.replace(5000, 7, "damaged");
    const std::string old_sha = Sha256Hex(AsBytes(old_game));
    const std::string new_sha = Sha256Hex(AsBytes(new_game));
    const Bytes wrong_patch = ZstdEncode::Patch(AsBytes(old_game), AsBytes(wrong_game));
    const std::string patch = "patches/" + old_sha + "-" + new_sha;
    Serve({.Releases = {{.Version = kV1, .Files = {{"game.bin", old_game}}},
                        {.Version = kV2, .Files = {{"game.bin", new_game}}}},
           .EditManifest =
               [&](Manifest& manifest) {
                   for (auto file = manifest.Files->begin(); file != manifest.Files->end();
                        ++file) {
                       auto& patches = file.value().Patches;
                       if (patches && patches->contains(old_sha)) {
                           // The manifest must state the size of the wrong patch, or the download
                           // could be refused for its length before the patch is applied. The
                           // reference taken above makes this change the manifest itself.
                           patches.value()[old_sha] = static_cast<std::int64_t>(wrong_patch.size());
                       }
                   }
               },
           .Replace = {{patch, wrong_patch}}});
    // The patch needs the old game.bin in the client folder as its base.
    tree_->Install(client_, kV1);
    const UpdatePlan plan = CheckOnly();

    ExpectThrows<InvalidDataError>([&] { Download(plan); },
                                   "game.bin: the patched file does not match the signed release");
    // An empty prefix matches every path, so the comparison also rules out a request for the full
    // object.
    EXPECT_EQ(Requested(""), std::vector<std::string>{patch}) << "no object instead";
    EXPECT_FALSE(FileSystem::EntryExists(DownloadFile(kV2, old_sha + "-" + new_sha + ".patch")))
        << "a complete patch is reused on its size alone, so a refused one must go";
    EXPECT_FALSE(FileSystem::EntryExists(StagedFile(kV2, "game.bin")));
    EXPECT_EQ(installer_->Patched(), 0);

    ExpectThrows<InvalidDataError>([&] { Download(plan); },
                                   "game.bin: the patched file does not match the signed release");
    // The list is not cleared between the attempts, so the same path appears twice.
    EXPECT_EQ(Requested(""), (std::vector<std::string>{patch, patch}))
        << "the next attempt fetches the patch again";
}

TEST_F(DownloadTest, APackWhoseBytesDoNotMatchItsDigestIsDeletedBeforeItIsRead) {
    Serve({.Releases = {{.Version = kV1, .Files = {{"a.txt", "alpha"}, {"b.txt", "beta"}}}},
           .Packs = {.Count = 1}});
    const UpdatePlan plan = CheckOnly();
    const std::string pack = "packs/" + plan.Packs.at(0).Sha256;
    // The fault can only be added after the check, because the pack's path is built from the
    // digest in the plan.
    server_->AddFault(pack, {.WrongBytes = true});

    // A digest message, rather than one from zstd or the archive reader, shows that the pack is
    // refused before its content is looked at.
    ExpectThrows<InvalidDataError>([&] { Download(plan); },
                                   pack + " does not match the signed release");
    EXPECT_EQ(Snapshot(FileSystem::Join(Stage(kV1), "download")),
              (std::map<std::string, std::string>{}));
    EXPECT_TRUE(Staged(kV1).empty());
    EXPECT_EQ(installer_->FromPacks(), 0);
}

// A pack made by hand in place of the builder's, for the release of
// kPackedFiles.
struct OddPack {
    const char* Name;
    std::vector<TarItem> Items;
    // The refusal's message; none: the download succeeds.
    std::optional<std::string> Error;
};

// The release behind every odd pack. In the cases that succeed, empty.txt is not in the pack and
// has to come as an object.
const std::map<std::string, std::string> kPackedFiles = {
    {"data/a.dat", "alpha"}, {"tools/run", "#!/bin/sh\n"}, {"empty.txt", ""}};

class DownloadOddPackTest : public DownloadTest, public ::testing::WithParamInterface<OddPack> {};

TEST_P(DownloadOddPackTest, EveryNameIsJudgedAndNeededEntriesMustBeFilesWithData) {
    const Bytes pack = MakeTarZst(GetParam().Items);
    // Digest and size are those of the hand-made pack, so it passes as a download and its entries
    // are what gets judged.
    const PackRef ref{"odd", Sha256Hex(pack), static_cast<std::int64_t>(pack.size()), 2, 15};
    Serve({.Releases = {{.Version = kV1, .Files = kPackedFiles}},
           .EditManifest = [&](Manifest& manifest) { manifest.Packs = {ref}; },
           .Replace = {{"packs/" + ref.Sha256, pack}}});
    const UpdatePlan plan = CheckOnly();
    // Drops what the check logged, so that the log can be compared as a whole below.
    log_.clear();

    if (GetParam().Error) {
        ExpectThrows<InvalidDataError>([&] { Download(plan); }, *GetParam().Error);
        // The count stays 0 even where a good data/a.dat comes before the refused entry.
        EXPECT_EQ(installer_->FromPacks(), 0);
        EXPECT_TRUE(Requested("objects/").empty()) << "the pack's failure ends the download";
        return;
    }
    Download(plan);
    EXPECT_EQ(Staged(kV1), kPackedFiles);
    // Distinct files are counted, not entries: the pack that holds data/a.dat twice has three
    // entries and still gives 2.
    EXPECT_EQ(installer_->FromPacks(), 2);
    EXPECT_EQ(log_, std::vector<std::string>{"pack odd: 2 files"});
    EXPECT_EQ(Requested("objects/"), std::vector<std::string>{ObjectOf(kV1, "empty.txt")});
}

// Type and data matter for names the release needs: the link tools/other is passed over, while a
// link at tools/run is refused. The path rules hold for unneeded names too, so "../outside.txt"
// ends the download although no release file has that name.
INSTANTIATE_TEST_SUITE_P(
    Packs, DownloadOddPackTest,
    ::testing::Values(
        OddPack{"FoldersAndAnUnneededLinkArePassedOver",
                {TarItem::Directory("data"), TarItem::File("data/a.dat", "alpha"),
                 TarItem::Directory("tools"), TarItem::Symlink("tools/other", "run"),
                 TarItem::File("tools/run", "#!/bin/sh\n")},
                std::nullopt},
        OddPack{"ANameThatComesTwiceIsWrittenInTurn",
                {TarItem::File("data/a.dat", "alpha"), TarItem::File("tools/run", "#!/bin/sh\n"),
                 TarItem::File("data/a.dat", "alpha")},
                std::nullopt},
        OddPack{"ANeededLink",
                {TarItem::File("data/a.dat", "alpha"), TarItem::Symlink("tools/run", "../x")},
                "pack odd: tools/run is not a regular file"},
        OddPack{
            "ANeededHardLink",
            {TarItem::File("data/a.dat", "alpha"), TarItem::HardLink("tools/run", "data/a.dat")},
            "pack odd: tools/run is not a regular file"},
        OddPack{"ANeededEntryWithoutData",
                {TarItem::File("data/a.dat", "alpha"), TarItem::File("empty.txt", "")},
                "pack odd: empty.txt is not a regular file"},
        OddPack{"AnUnneededNameThatClimbsOut",
                {TarItem::File("data/a.dat", "alpha"), TarItem::File("../outside.txt", "x"),
                 TarItem::File("tools/run", "#!/bin/sh\n")},
                "refused path \"../outside.txt\": a '..' segment"},
        OddPack{"AnUnneededAbsoluteName",
                {TarItem::File("/tmp/aw-pack-test", "x"), TarItem::File("data/a.dat", "alpha")},
                "refused path \"/tmp/aw-pack-test\": an absolute path"}),
    [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace aw::test
