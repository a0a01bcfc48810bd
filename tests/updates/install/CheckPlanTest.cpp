#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "InstallerFixture.h"
#include "support/RawJsonText.h"
#include "updates/format/Format.h"
#include "updates/format/FormatJson.h"
#include "updates/install/Login.h"

namespace aw::test {
namespace {

std::vector<std::string> Keys(const std::map<std::string, FileEntry>& files) {
    std::vector<std::string> keys;
    for (const auto& [path, entry] : files) {
        keys.push_back(path);
    }
    return keys;
}

// The entries whatever their order (a delta appends what it adds).
std::map<std::string, FileEntry> Sorted(const FileMap& files) {
    return {files.begin(), files.end()};
}

void WriteClientFile(const std::string& client, const std::string& path, std::string_view text) {
    FileSystem::CreateDirectories(FileSystem::Parent(client + "/" + path));
    FileSystem::WriteAllBytes(client + "/" + path, AsBytes(text));
}

std::int64_t PackBytes(const std::vector<PackRef>& packs) {
    return std::accumulate(packs.begin(), packs.end(), std::int64_t{0},
                           [](std::int64_t sum, const PackRef& pack) { return sum + pack.Size; });
}

using CheckPlanTest = InstallerTest;

const std::map<std::string, std::string> kV1Files = {
    {"game.bin", "the game, first build"}, {"data/a.dat", "alpha"}, {"data/b.dat", "beta"}};
const std::map<std::string, std::string> kV2Files = {
    {"game.bin", "the game, second build"}, {"data/a.dat", "alpha"}, {"data/c.dat", "gamma"}};

TEST_F(CheckPlanTest, TheInstalledVersionIsUpToDateAndTheLoginValuesFollowAnyway) {
    const std::string login =
        R"({"1": {"build": "b", "assetsHash": ")" + std::string(64, 'e') + R"("}})";
    Serve({.Releases = {{.Version = kV1, .Files = kV1Files}},
           .Serial = 5,
           .Login = RawJsonOf(login)});
    const InstalledState installed = tree_->Install(client_, kV1);

    const UpdatePlan plan = Check();

    EXPECT_TRUE(plan.UpToDate);
    EXPECT_FALSE(plan.Skipped);
    EXPECT_EQ(plan.Installed, installed);
    EXPECT_EQ(plan.Files, *installed.Files);
    EXPECT_TRUE(plan.ToFetch.empty());
    EXPECT_TRUE(plan.Packs.empty());
    EXPECT_EQ(plan.DownloadBytes, 0);
    EXPECT_EQ(plan.Channel, tree_->Channel());
    EXPECT_EQ(log_, std::vector<std::string>{"login values of serial 5 written: 1"});
    EXPECT_TRUE(server_->RequestsFor(Format::ManifestPath(kV1, "linux-x64")).empty());
    EXPECT_EQ(installer_->DownloadedBytes(), 0);
}

TEST_F(CheckPlanTest, ACheckWithoutWritingPlansAlikeAndLeavesTheFolderAsItWas) {
    const std::string login =
        R"({"1": {"build": "b", "assetsHash": ")" + std::string(64, 'e') + R"("}})";
    Serve({.Releases = {{.Version = kV1, .Files = kV1Files}, {.Version = kV2, .Files = kV2Files}},
           .Login = RawJsonOf(login)});
    struct Case {
        std::string Name;
        std::function<void()> Arrange;
    };
    const Case cases[] = {
        {"a missing folder", [] {}},
        {"an installed folder without login.json", [&] { tree_->Install(client_, kV1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FileSystem::RemoveTree(client_);
        c.Arrange();
        const bool existed = FileSystem::EntryExists(client_);
        const auto before = Snapshot(client_);

        const UpdatePlan plan = installer_->CheckWithoutWritingAsync(client_, {});

        EXPECT_EQ(FileSystem::EntryExists(client_), existed);
        EXPECT_EQ(Snapshot(client_), before);
        const UpdatePlan written = Check();
        EXPECT_EQ(plan.Installed, written.Installed);
        EXPECT_EQ(plan.ToFetch, written.ToFetch);
        EXPECT_EQ(plan.DownloadBytes, written.DownloadBytes);
        EXPECT_TRUE(FileSystem::FileExists(Login::FilePath(client_)));
    }
}

TEST_F(CheckPlanTest, ASkippedVersionIsPassedOverBeforeAnyManifestIsLookedUp) {
    Serve({.Releases = {{.Version = kV1, .Files = kV1Files}, {.Version = kV2, .Files = kV2Files}},
           .Login = RawJsonOf("{}")});
    const InstalledState installed = tree_->Install(client_, kV1);
    Installer::WriteAtomic(Installer::SkipPath(client_),
                           Format::Write(std::vector<std::string>{"2024.1.1.1", kV2}));

    const UpdatePlan plan = Check();

    EXPECT_TRUE(plan.Skipped);
    EXPECT_FALSE(plan.UpToDate);
    EXPECT_EQ(plan.Files, *installed.Files);
    EXPECT_TRUE(plan.ToFetch.empty());
    EXPECT_EQ(server_->Requests().size(), 2u);  // the channel file and its signature
    EXPECT_EQ(log_, std::vector<std::string>{"login values of serial 2 written: "});
}

TEST_F(CheckPlanTest, ASkippedVersionIsNotRefusedForLackingABuildEvenOnAFreshFolder) {
    Serve({.Releases = {{.Version = kV1, .Files = kV1Files}}, .Platforms = {"win-x64"}});
    FileSystem::CreateDirectories(client_ + "/.aw");
    Installer::WriteAtomic(Installer::SkipPath(client_),
                           Format::Write(std::vector<std::string>{kV1}));

    const UpdatePlan plan = Check();

    EXPECT_TRUE(plan.Skipped);
    EXPECT_EQ(plan.Installed, std::nullopt);
    EXPECT_TRUE(plan.Files.empty());
}

TEST_F(CheckPlanTest, AFreshInstallWithPacksDownloadsThePacks) {
    Serve(
        {.Releases = {{.Version = kV1, .Files = kV1Files, .Links = {{"current.bin", "game.bin"}}}},
         .Packs = {.Count = 2, .LeftOut = {"data/b.dat"}}});

    const UpdatePlan plan = Check();

    const Manifest& manifest = tree_->ManifestOf(kV1);
    ASSERT_EQ(manifest.Packs->size(), 2u);
    EXPECT_EQ(plan.Packs, *manifest.Packs);
    // Only the packs count; the file they leave out comes as its object.
    EXPECT_EQ(plan.DownloadBytes, PackBytes(plan.Packs));
    EXPECT_EQ(Keys(plan.ToFetch),
              (std::vector<std::string>{"data/a.dat", "data/b.dat", "game.bin"}));
    EXPECT_EQ(plan.Files, *manifest.Files);
    EXPECT_EQ(plan.Installed, std::nullopt);
    EXPECT_EQ(log_, std::vector<std::string>{"manifest 2024.5.17.1: 4 files"});
    EXPECT_EQ(installer_->DownloadedBytes(), tree_->Channel().Manifests.at("linux-x64").Size);
}

TEST_F(CheckPlanTest, AFreshInstallWithoutPacksDownloadsTheObjects) {
    Serve({.Releases = {{.Version = kV1, .Files = kV1Files}}});

    const UpdatePlan plan = Check();

    std::int64_t objects = 0;
    for (const auto& [path, entry] : *tree_->ManifestOf(kV1).Files) {
        objects += entry.Z;
    }
    EXPECT_TRUE(plan.Packs.empty());
    EXPECT_EQ(plan.DownloadBytes, objects);
    EXPECT_EQ(plan.ToFetch.size(), 3u);
}

TEST_F(CheckPlanTest, ADeltaFromTheInstalledVersionGivesTheChangesAndPatchSizes) {
    Serve({.Releases = {{.Version = kV1, .Files = kV1Files}, {.Version = kV2, .Files = kV2Files}},
           .Packs = {.Count = 1}});
    const InstalledState installed = tree_->Install(client_, kV1);

    const UpdatePlan plan = Check();

    const FileEntry& game = tree_->Entry(kV2, "game.bin");
    ASSERT_TRUE(game.Patches.has_value());
    EXPECT_EQ(Keys(plan.ToFetch), (std::vector<std::string>{"data/c.dat", "game.bin"}));
    EXPECT_EQ(plan.DownloadBytes, game.Patches->at(installed.Files->at("game.bin").Sha256) +
                                      tree_->Entry(kV2, "data/c.dat").Z);
    EXPECT_TRUE(plan.Packs.empty());
    EXPECT_EQ(Sorted(plan.Files), Sorted(*tree_->ManifestOf(kV2).Files));
    EXPECT_EQ(log_, std::vector<std::string>{"delta from 2024.5.17.1: 2 changed, 1 removed"});
    EXPECT_TRUE(server_->RequestsFor(Format::ManifestPath(kV2, "linux-x64")).empty());
}

TEST_F(CheckPlanTest, ADeltaFromAnotherVersionIsPassedOverForTheFullManifestWithoutPacks) {
    Serve(
        {.Releases = {{.Version = kV1, .Files = kV1Files},
                      {.Version = kV2, .Files = kV2Files},
                      {.Version = kV3,
                       .Files = {{"game.bin", "the game, second build"}, {"data/a.dat", "alpha"}}}},
         .Packs = {.Count = 1}});
    tree_->Install(client_, kV1);

    const UpdatePlan plan = Check();

    EXPECT_EQ(log_, std::vector<std::string>{"manifest 2024.5.19.1: 2 files"});
    EXPECT_FALSE(tree_->ManifestOf(kV3).Packs->empty());
    EXPECT_TRUE(plan.Packs.empty());
    EXPECT_EQ(Keys(plan.ToFetch), std::vector<std::string>{"game.bin"});
    // The patch on the server leads from the second build, not the installed one.
    EXPECT_EQ(plan.DownloadBytes, tree_->Entry(kV3, "game.bin").Z);
}

TEST_F(CheckPlanTest, SeedsThatExistAreKeptAndCountedOnlyWhenTheReleaseChangedThem) {
    Serve({.Releases = {
               {.Version = kV1,
                .Files = {{"changed.ini", "one"}, {"same.ini", "s"}, {"gone.ini", "g"}},
                .Seeds = {"changed.ini", "same.ini", "gone.ini"}},
               {.Version = kV2,
                .Files = {{"changed.ini", "two"},
                          {"same.ini", "s"},
                          {"gone.ini", "g2"},
                          {"new.ini", "n"},
                          {"absent.ini", "a"}},
                .Seeds = {"changed.ini", "same.ini", "gone.ini", "new.ini", "absent.ini"}}}});
    tree_->Install(client_, kV1);
    WriteClientFile(client_, "same.ini", "the player's own settings, never hashed");
    WriteClientFile(client_, "new.ini", "made by the player");
    FileSystem::RemoveFile(client_ + "/gone.ini");

    const UpdatePlan plan = Check();

    EXPECT_EQ(Keys(plan.ToFetch), (std::vector<std::string>{"absent.ini", "gone.ini"}));
    EXPECT_EQ(plan.SeedsKept, 2);  // changed.ini and new.ini
}

TEST_F(CheckPlanTest, AnInstalledFileIsJudgedByDigestAndLengthOnly) {
    const std::map<std::string, std::string> files = {{"same-length.dat", "12345"},
                                                      {"longer.dat", "12345"},
                                                      {"missing.dat", "12345"},
                                                      {"folder.dat", "12345"},
                                                      {"untouched.dat", "12345"}};
    Serve({.Releases = {{.Version = kV1, .Files = files}, {.Version = kV2, .Files = files}}});
    tree_->Install(client_, kV1);
    WriteClientFile(client_, "same-length.dat", "54321");
    WriteClientFile(client_, "longer.dat", "123456");
    FileSystem::RemoveFile(client_ + "/missing.dat");
    FileSystem::RemoveFile(client_ + "/folder.dat");
    FileSystem::CreateDirectories(client_ + "/folder.dat");

    const UpdatePlan plan = Check();

    EXPECT_EQ(Keys(plan.ToFetch),
              (std::vector<std::string>{"folder.dat", "longer.dat", "missing.dat"}));
    EXPECT_EQ(plan.DownloadBytes, 3 * tree_->Entry(kV2, "longer.dat").Z);
}

TEST_F(CheckPlanTest, ToFetchIsInOrdinalOrderAndLinksAreNeverFetched) {
    Serve({.Releases = {{.Version = kV1,
                         .Files = {{"data/a", "1"}, {"Data/b", "2"}, {"a", "3"}, {"B", "4"}},
                         .Links = {{"Data/link", "b"}}}}});

    const UpdatePlan plan = Check();

    EXPECT_EQ(Keys(plan.ToFetch), (std::vector<std::string>{"B", "Data/b", "a", "data/a"}));
    EXPECT_EQ(plan.Files.at("Data/link").Link, "b");
}

TEST_F(CheckPlanTest, LinksOfAnInstalledReleaseAreNotFetchedEither) {
    Serve(
        {.Releases = {{.Version = kV1, .Files = kV1Files, .Links = {{"current", "game.bin"}}},
                      {.Version = kV2, .Files = kV2Files, .Links = {{"current", "data/c.dat"}}}}});
    tree_->Install(client_, kV1);

    const UpdatePlan plan = Check();

    EXPECT_EQ(Keys(plan.ToFetch), (std::vector<std::string>{"data/c.dat", "game.bin"}));
    EXPECT_EQ(plan.Files.at("current").Link, "data/c.dat");
}

}  // namespace
}  // namespace aw::test
