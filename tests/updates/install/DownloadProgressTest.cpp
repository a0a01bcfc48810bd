/*
 * Runs the byte counter of the installer and whole downloads against a test server, and checks the
 * progress samples that come out. The first two tests drive the meter by hand; the others serve
 * releases, make a plan with CheckOnly, download it and pass the collected samples to ExpectSound.
 * The plan has to be made after the client folder is in its starting state, because its
 * DownloadBytes is the total the samples are measured against. What is shown and what is counted
 * are kept apart: samples are cut to their totals, while the count of bytes moved is not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DownloadFixture.h"

namespace aw::test {
namespace {

constexpr InstallPhase kDownloading = InstallPhase::Downloading;

TEST(InstallerMeterTest, SamplesAreCutToTheTotalsAndFinishReportsTheEnd) {
    std::vector<InstallProgress> seen;
    // The small total of 10 is below the 4 + 8 bytes of the two files, so that both kinds of cut
    // come up.
    Installer::Meter meter([&](const InstallProgress& sample) { seen.push_back(sample); }, 10);
    Installer::Meter::FileBytes first(meter, "a.txt", 4);
    first.Report(3);
    first.Report(3);
    Installer::Meter::FileBytes second(meter, "pack-1 pack", 8);
    second.Report(8);
    meter.Finish();

    // The second report brings "a.txt" to 6 of 4 bytes: its own figure is cut to 4, while the
    // overall figure is still 6 of 10. The pack then brings the sum to 3 + 3 + 8 = 14, which is
    // shown as 10. Finish adds a sample without a file.
    EXPECT_EQ(seen,
              (std::vector<InstallProgress>{{kDownloading, 3, 10, "a.txt", 3, 4, 0, 0},
                                            {kDownloading, 6, 10, "a.txt", 4, 4, 0, 0},
                                            {kDownloading, 10, 10, "pack-1 pack", 8, 8, 0, 0},
                                            {kDownloading, 10, 10, std::nullopt, 0, 0, 0, 0}}));
    EXPECT_EQ(meter.Done(), 14) << "the meter itself keeps every byte reported";
}

TEST(InstallerMeterTest, WithoutASinkReportsOnlyCount) {
    // The sink is an empty std::function, and calling one throws std::bad_function_call. Report
    // and Finish therefore have to count without calling it.
    Installer::Meter meter({}, 5);
    Installer::Meter::FileBytes file(meter, "a.txt", 5);
    file.Report(5);
    meter.Finish();
    EXPECT_EQ(meter.Done(), 5);
}

// Checks every sample of a download against its totals: the last one is the
// final sample, every other one names a known file, stays within both
// totals, and each file reaches its total at some point.
void ExpectSound(const std::vector<InstallProgress>& samples, std::int64_t total,
                 const std::map<std::string, std::int64_t>& file_totals) {
    // An ASSERT ends only this helper, not the test that called it. It has to come first, because
    // back() on an empty vector is undefined.
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.back(),
              (InstallProgress{kDownloading, total, total, std::nullopt, 0, 0, 0, 0}));
    std::map<std::string, std::int64_t> most;
    // The final sample has been checked above and names no file, so the loop stops one short of
    // it. Writing i + 1 < size() rather than i < size() - 1 also avoids unsigned wrap-around.
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const InstallProgress& sample = samples[i];
        // The name is dereferenced on the next line, so a sample without one has to end the check
        // here.
        ASSERT_TRUE(sample.File) << ToString(sample);
        const auto file_total = file_totals.find(*sample.File);
        ASSERT_NE(file_total, file_totals.end()) << ToString(sample);
        EXPECT_EQ(sample.Phase, kDownloading);
        EXPECT_EQ(sample.Total, total);
        // Zero is refused too: a sample before the last one has to stand for bytes that are
        // already there.
        EXPECT_TRUE(sample.Done > 0 && sample.Done <= total) << ToString(sample);
        EXPECT_EQ(sample.FileTotal, file_total->second) << ToString(sample);
        EXPECT_TRUE(sample.FileDone > 0 && sample.FileDone <= sample.FileTotal) << ToString(sample);
        EXPECT_EQ(sample.Files, 0);
        EXPECT_EQ(sample.FilesTotal, 0);
        // The highest figure is kept rather than the latest, since a file that starts again can
        // report less than before. The first sample of a file finds 0 in the map.
        most[*sample.File] = std::max(most[*sample.File], sample.FileDone);
    }
    // Comparing whole maps also catches a file that never had a sample, because its key is then
    // missing from `most`.
    EXPECT_EQ(most, file_totals) << "every file ends at its total";
}

TEST_F(DownloadTest, PackSamplesAreLabelledByThePackAndObjectsAfterThemStayWithinTheTotal) {
    // Leaving extra.txt out of the pack forces one object download after it. game.bin travels
    // inside the pack, so its own name must not turn up as a label.
    Serve({.Releases = {{.Version = kV1,
                         .Files = {{"game.bin", Compressible(300000, 1)},
                                   {"extra.txt", "outside the pack"}}}},
           .Packs = {.Count = 1, .LeftOut = {"extra.txt"}}});
    const UpdatePlan plan = CheckOnly();

    Download(plan);

    // On a fresh install the total counts only the packs, so the object
    // after them runs into the cut.
    ASSERT_EQ(plan.DownloadBytes, plan.Packs.at(0).Size);
    ExpectSound(
        samples_.Taken(), plan.DownloadBytes,
        {{"pack-1 pack", plan.Packs.at(0).Size}, {"extra.txt", tree_->Entry(kV1, "extra.txt").Z}});
}

TEST_F(DownloadTest, PatchAndObjectSamplesAreLabelledByPathWithWhatIsDownloadedForThem) {
    const std::string game = Compressible(300000, 2);
    std::string new_game = game;
    // Five bytes are swapped for five, so the length stays the same and the patch has little to
    // carry.
    new_game.replace(100, 5, "fresh");
    Serve({.Releases = {
               {.Version = kV1, .Files = {{"game.bin", game}}},
               {.Version = kV2,
                .Files = {{"game.bin", new_game}, {"data/new.dat", Compressible(100000, 3)}}}}});
    tree_->Install(client_, kV1);
    const UpdatePlan plan = CheckOnly();
    // Only kV1 comes before kV2, so the first entry of Patches is the one for the installed
    // release; its value is the patch size.
    const std::int64_t patch_size = tree_->Entry(kV2, "game.bin").Patches->begin()->second;

    Download(plan);

    ExpectSound(samples_.Taken(), plan.DownloadBytes,
                {{"game.bin", patch_size}, {"data/new.dat", tree_->Entry(kV2, "data/new.dat").Z}});
    // The total is the patch plus the compressed object of the new file; the full size of game.bin
    // plays no part.
    EXPECT_EQ(plan.DownloadBytes, patch_size + tree_->Entry(kV2, "data/new.dat").Z);
}

TEST_F(DownloadTest, ThePlanCountsWhatTheDownloadMovesWhereNoInstalledFileCanBePatched) {
    const std::string game = Compressible(200000, 5);
    std::string new_game = game;
    new_game.replace(100, 5, "fresh");
    Serve({.Releases = {{.Version = kV1, .Files = {{"game.bin", game}}},
                        {.Version = kV2, .Files = {{"game.bin", new_game}}}}});
    const FileEntry& entry = tree_->Entry(kV2, "game.bin");
    const std::int64_t patch_size = entry.Patches->begin()->second;
    // The cases below tell a patch from a whole object by bytes alone, so the two sizes have to
    // lie far apart.
    ASSERT_LT(patch_size * 10, entry.Z);
    const std::string live = client_ + "/game.bin";
    struct Case {
        const char* Name;
        std::function<void()> Change;  // what the player did to the installed file
        std::int64_t Moved;            // what the download brings
    };
    // Only the untouched file can serve as the base of a patch. In the other rows the base is
    // gone, altered or not a file, and the compressed object is moved instead.
    const Case cases[] = {
        {"left as installed", [] {}, patch_size},
        {"deleted", [&] { FileSystem::RemoveFile(live); }, entry.Z},
        {"cut short", [&] { FileSystem::WriteAllBytes(live, AsBytes("short")); }, entry.Z},
        {"a folder in its place",
         [&] {
             FileSystem::RemoveFile(live);
             FileSystem::CreateDirectories(live);
         },
         entry.Z},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Name);
        // Each row starts from a new install, so that the change made by the row before does not
        // carry over.
        FileSystem::RemoveTree(client_);
        tree_->Install(client_, kV1);
        row.Change();
        // Planning comes after the change: the plan has to see the file as the player left it, or
        // its total would still count the patch.
        const UpdatePlan plan = CheckOnly();
        // The same installer serves all rows and its count runs on, so each row compares the
        // difference.
        const std::int64_t before = installer_->DownloadedBytes();
        // A collector for each row keeps the samples of earlier rows out of ExpectSound.
        Samples samples;

        installer_->DownloadAsync(client_, plan, samples.Sink(), {});

        EXPECT_EQ(plan.DownloadBytes, row.Moved);
        EXPECT_EQ(installer_->DownloadedBytes() - before, row.Moved);
        ExpectSound(samples.Taken(), plan.DownloadBytes, {{"game.bin", row.Moved}});
    }
}

TEST_F(DownloadTest, APartRestartedByTheServerIsCountedTwiceButNeverShownAboveItsTotal) {
    Serve({.Releases = {{.Version = kV1, .Files = {{"big.bin", Compressible(500000, 4)}}}}});
    const UpdatePlan plan = CheckOnly();
    const FileEntry& entry = tree_->Entry(kV1, "big.bin");
    const Bytes object = FileSystem::ReadAllBytes(tree_->PathOf(ObjectOf(kV1, "big.bin")));
    const std::string part = DownloadFile(kV1, entry.Sha256 + ".zst.part");
    FileSystem::CreateDirectories(FileSystem::Parent(part));
    // Half of the real object is put where an interrupted download would have left it, so the
    // installer has something to resume.
    FileSystem::WriteAllBytes(part, std::span(object).first(object.size() / 2));
    // The server answers the resume with the object from its first byte. For an object of 1000
    // bytes, 500 are on disk and 1000 more arrive, yet no sample may show more than 1000.
    server_->AddFault(ObjectOf(kV1, "big.bin"), {.IgnoreRange = true});

    Download(plan);

    const std::vector<InstallProgress> samples = samples_.Taken();
    // One sample for the bytes on disk and the final one are the least there can be; front() below
    // relies on there being any.
    ASSERT_GE(samples.size(), 2u);
    EXPECT_EQ(samples.front().FileDone, static_cast<std::int64_t>(object.size() / 2))
        << "what is on disk comes first";
    ExpectSound(samples, plan.DownloadBytes, {{"big.bin", entry.Z}});
    EXPECT_EQ(Staged(kV1).size(), 1u);
}

}  // namespace
}  // namespace aw::test
