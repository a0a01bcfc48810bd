/*
 * Downloads whole releases from a test server into the staging folder and checks which source each
 * file came from: a pack, a patch on the installed file, or an object of its own. Tests call
 * Serve, install an older release where one is needed, plan with CheckOnly and then Download. The
 * results are read back from the staged files, the server's record of requests and the installer's
 * counters. Changes to the installed files are made before planning, while files that are to be
 * found already staged are put there after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DownloadFixture.h"

namespace aw::test {
namespace {

// Takes its list by value and so sorts a copy. It is meant for requests made in parallel, whose
// order differs from run to run.
std::vector<std::string> Sorted(std::vector<std::string> items) {
    std::ranges::sort(items);
    return items;
}

// The files of a fresh install: five go into packs (one of them larger than
// what a pack reads into memory), one is left out of them, and the empty one
// has no data for a pack to carry.
const std::map<std::string, std::string> kFresh = {{"game.bin", Compressible(1536 * 1024, 1)},
                                                   {"data/a.dat", "alpha"},
                                                   {"data/b.dat", "beta"},
                                                   {"data/c.dat", "gamma"},
                                                   {"data/d.dat", "delta"},
                                                   {"extra/left-out.txt", "not in any pack"},
                                                   {"empty.txt", ""}};

TEST_F(DownloadTest, AFreshInstallTakesThePacksInOrderThenWhatTheyLackAsObjects) {
    // With two packs and one file left out, a single download goes through several packs in turn
    // and then through separate objects.
    Serve({.Releases = {{.Version = kV1, .Files = kFresh}},
           .Packs = {.Count = 2, .LeftOut = {"extra/left-out.txt"}}});
    const UpdatePlan plan = CheckOnly();
    ASSERT_EQ(plan.Packs.size(), 2u);
    const std::int64_t downloaded_before = installer_->DownloadedBytes();
    // Planning may have written to the log; clearing it leaves the lines of the download alone to
    // compare.
    log_.clear();

    Download(plan);

    EXPECT_EQ(Staged(kV1), kFresh);
    const std::vector<std::string> requests = Requested("");
    // Has to be an ASSERT, since the lines below index up to requests[3].
    ASSERT_EQ(requests.size(), 4u);
    // The packs are compared by position because they are fetched one after the other, in the
    // order of the plan. The objects that follow may come in either order and are sorted first.
    EXPECT_EQ(requests[0], "packs/" + plan.Packs[0].Sha256);
    EXPECT_EQ(requests[1], "packs/" + plan.Packs[1].Sha256);
    EXPECT_EQ(Sorted({requests[2], requests[3]}),
              Sorted({ObjectOf(kV1, "empty.txt"), ObjectOf(kV1, "extra/left-out.txt")}));
    // The sum of the two log lines: 2 files from the first pack and 3 from the second.
    EXPECT_EQ(installer_->FromPacks(), 5);
    EXPECT_EQ(installer_->Patched(), 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"pack pack-1: 2 files", "pack pack-2: 3 files"}));
    // Counts what went over the wire: the pack sizes and the compressed size Z of both objects.
    // The empty file is included, as its object is fetched as well.
    EXPECT_EQ(installer_->DownloadedBytes() - downloaded_before,
              plan.Packs[0].Size + plan.Packs[1].Size + tree_->Entry(kV1, "empty.txt").Z +
                  tree_->Entry(kV1, "extra/left-out.txt").Z);
    // The download folder holds packs and objects only while they are needed; after a complete run
    // just the staged files remain.
    EXPECT_FALSE(FileSystem::EntryExists(FileSystem::Join(Stage(kV1), "download")));
    EXPECT_FALSE(FileSystem::EntryExists(FileSystem::Join(client_, "game.bin")))
        << "the download stages; it installs nothing";
}

// Two releases whose game file changes a little, so that a patch carries it.
std::string GameFile(int build) {
    std::string game = Compressible(150000, 3);
    // The 20 bytes taken out make room for 21, so the length changes by one, but equally for each
    // one-digit build. GameFile(1) and GameFile(2) therefore have the same length and differ in a
    // single digit.
    game.replace(70000, 20, "build number " + std::to_string(build) + " here..");
    return game;
}

// Between kOld and kNew each way of updating occurs: game.bin and data/b.dat change and can be
// patched, data/a.dat stays as it is, and data/c.dat is new and has no base to patch.
const std::map<std::string, std::string> kOld = {
    {"game.bin", GameFile(1)}, {"data/a.dat", "alpha"}, {"data/b.dat", "beta, first cut"}};
const std::map<std::string, std::string> kNew = {{"game.bin", GameFile(2)},
                                                 {"data/a.dat", "alpha"},
                                                 {"data/b.dat", "beta, second cut"},
                                                 {"data/c.dat", "gamma, new"}};

TEST_F(DownloadTest, AnUpdatePatchesTheInstalledFilesAndFetchesTheNewOnes) {
    Serve({.Releases = {{.Version = kV1, .Files = kOld}, {.Version = kV2, .Files = kNew}}});
    tree_->Install(client_, kV1);
    const UpdatePlan plan = CheckOnly();

    Download(plan);

    // data/a.dat is missing on purpose: it is the same in both releases, so the installed copy
    // will do and nothing is staged for it.
    EXPECT_EQ(Staged(kV2), (std::map<std::string, std::string>{{"game.bin", kNew.at("game.bin")},
                                                               {"data/b.dat", "beta, second cut"},
                                                               {"data/c.dat", "gamma, new"}}));
    EXPECT_EQ(installer_->Patched(), 2);
    EXPECT_EQ(Requested("patches/").size(), 2u);
    EXPECT_EQ(Requested("objects/"), std::vector<std::string>{ObjectOf(kV2, "data/c.dat")});
    // Patching reads the old file and writes its result to the staging folder, so until the update
    // is applied the installed game stays as it was.
    EXPECT_EQ(FileSystem::ReadAllBytes(FileSystem::Join(client_, "game.bin")),
              ToBytes(kOld.at("game.bin")))
        << "the installed file is only read";
    EXPECT_FALSE(FileSystem::EntryExists(FileSystem::Join(Stage(kV2), "download")));
}

struct LocalChange {
    // Also becomes the suffix of the test name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* Name;
    // A plain function pointer, so the lambdas given for it cannot capture anything; the path
    // comes in as the argument.
    void (*Apply)(const std::string& file);
};

class DownloadLocalChangeTest : public DownloadTest,
                                public ::testing::WithParamInterface<LocalChange> {};

TEST_P(DownloadLocalChangeTest, AnInstalledFileThatIsNoLongerTheReleasedOneTakesTheObject) {
    Serve({.Releases = {{.Version = kV1, .Files = kOld}, {.Version = kV2, .Files = kNew}}});
    tree_->Install(client_, kV1);
    // The change goes in after the install and before the plan, so the plan already meets a file
    // that is not the released one.
    GetParam().Apply(FileSystem::Join(client_, "game.bin"));
    const UpdatePlan plan = CheckOnly();

    Download(plan);

    EXPECT_EQ(Staged(kV2).at("game.bin"), kNew.at("game.bin"));
    // A base that does not match rules out the patch for that file alone; the other changed file
    // keeps its own.
    EXPECT_EQ(Requested("patches/").size(), 1u) << "only data/b.dat's patch";
    EXPECT_EQ(Sorted(Requested("objects/")),
              Sorted({ObjectOf(kV2, "game.bin"), ObjectOf(kV2, "data/c.dat")}));
    EXPECT_EQ(installer_->Patched(), 1);
}

// The three changes differ in what gives them away: an edit keeps the length and shows only in the
// content, a shortened file already shows in its length, and a deleted one is not there at all.
INSTANTIATE_TEST_SUITE_P(
    Changes, DownloadLocalChangeTest,
    ::testing::Values(LocalChange{"EditedInPlace",
                                  [](const std::string& file) {
                                      Bytes bytes = FileSystem::ReadAllBytes(file);
                                      // Inverting the bits gives a different value whatever the
                                      // byte was, so the edit can never leave the content
                                      // unchanged.
                                      bytes[100] = ~bytes[100];
                                      FileSystem::WriteAllBytes(file, bytes);
                                  }},
                      LocalChange{"Shortened",
                                  [](const std::string& file) {
                                      Bytes bytes = FileSystem::ReadAllBytes(file);
                                      bytes.resize(bytes.size() / 2);
                                      FileSystem::WriteAllBytes(file, bytes);
                                  }},
                      LocalChange{"Deleted",
                                  [](const std::string& file) { FileSystem::RemoveFile(file); }}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST_F(DownloadTest, PathsWithTheSameContentAreAllStagedIntact) {
    std::map<std::string, std::string> files;
    // Download names are built from the SHA-256 of the content, so these six paths lead to one
    // object and one part name. Fetching them at the same time must not let one copy spoil or
    // remove the file another is still using.
    const std::string shared = Compressible(400000, 5);
    for (int copy = 0; copy < 6; ++copy) {
        files["copies/" + std::to_string(copy) + ".bin"] = shared;
    }
    files["other.bin"] = Compressible(50000, 6);
    Serve({.Releases = {{.Version = kV1, .Files = files}}});

    Download(CheckOnly());

    EXPECT_EQ(Staged(kV1), files);
    // Nothing may be left behind either, although several paths shared the same download.
    EXPECT_FALSE(FileSystem::EntryExists(FileSystem::Join(Stage(kV1), "download")));
}

TEST_F(DownloadTest, APlanThatIsAlreadyStagedFetchesNothing) {
    Serve({.Releases = {{.Version = kV1, .Files = kFresh}}, .Packs = {.Count = 2}});
    const UpdatePlan plan = CheckOnly();
    // Staged by hand after planning, so the plan still lists everything and the download itself
    // has to find that there is nothing left to do.
    for (const auto& [path, content] : kFresh) {
        FileSystem::CreateDirectories(FileSystem::Parent(StagedFile(kV1, path)));
        FileSystem::WriteAllBytes(StagedFile(kV1, path), AsBytes(content));
    }

    Download(plan);

    EXPECT_TRUE(server_->Requests().empty());
    EXPECT_EQ(installer_->FromPacks(), 0);
    EXPECT_EQ(Staged(kV1), kFresh);
    EXPECT_FALSE(FileSystem::EntryExists(FileSystem::Join(Stage(kV1), "download")));
    // Even with nothing to fetch, the sink gets the closing sample with the full total, so a
    // progress display still reaches its end.
    const InstallProgress final_sample{InstallPhase::Downloading,
                                       plan.DownloadBytes,
                                       plan.DownloadBytes,
                                       std::nullopt,
                                       0,
                                       0,
                                       0,
                                       0};
    EXPECT_EQ(samples_.Taken(), std::vector<InstallProgress>{final_sample});
}

TEST_F(DownloadTest, TheStagingFoldersOfOtherReleasesGoAndThisOneIsKept) {
    Serve({.Releases = {{.Version = kV1, .Files = kOld}}});
    const UpdatePlan plan = CheckOnly();
    const std::string root = Installer::StagingRoot(client_);
    // Leftovers of several kinds: other versions, a repair and a rolled-back release. Some hold
    // staged files and some hold downloads, so the clean-up has to go by the top folder and not by
    // what is inside.
    for (const char* other : {"2024.5.16.1/files/x", "repair/download/y",
                              "rolled-back-2024.5.10.1/z", "2024.5.17.10/files/game.bin"}) {
        FileSystem::CreateDirectories(FileSystem::Parent(FileSystem::Join(root, other)));
        FileSystem::WriteAllBytes(FileSystem::Join(root, other), AsBytes("left"));
    }
    // One file of this release is staged beforehand, to show that the clean-up spares the current
    // folder and that its content is used.
    FileSystem::CreateDirectories(FileSystem::Parent(StagedFile(kV1, "data/a.dat")));
    FileSystem::WriteAllBytes(StagedFile(kV1, "data/a.dat"), AsBytes("alpha"));

    Download(plan);

    // An exact list: the four other folders are gone, and nothing else has been added next to this
    // release.
    EXPECT_EQ(FileSystem::ListEntries(root), std::vector<std::string>{kV1});
    EXPECT_EQ(Staged(kV1), kOld);
    EXPECT_TRUE(Requested(ObjectOf(kV1, "data/a.dat")).empty()) << "kept, so not fetched";
}

}  // namespace
}  // namespace aw::test
