/*
 * Interrupts downloads in different ways and checks what the next attempt takes from the disk and
 * what it asks the server for. Each test serves a release and plans it, then either places
 * leftovers in the download folder, has the server cut a transfer, or stops the download through a
 * stop token from inside its progress sink. The leftovers are found again by name: the SHA-256 of
 * the content with ".pack", ".zst" or ".zst.part" behind it. The server's record of requests and
 * ranges then shows that nothing already on disk is fetched again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "DownloadFixture.h"
#include "support/ExpectThrows.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

// Random bytes hardly compress, so the served object stays about as large as the text. A cut at a
// given byte, or a cancel halfway, then really falls inside the transfer.
std::string RandomText(std::size_t size, std::uint32_t seed) {
    return std::string(AsText(RandomBytes(size, seed)));
}

TEST_F(DownloadTest, ACutDownloadResumesAndFinishedFilesAreTakenFromTheDisk) {
    const std::map<std::string, std::string> files = {{"data/a.dat", "alpha"},
                                                      {"data/b.dat", "beta"},
                                                      {"cut.bin", RandomText(300000, 1)},
                                                      {"done.bin", "a complete object"},
                                                      {"part.bin", "a complete part"}};
    // The three files left out of the pack travel as objects of their own, which leaves the two
    // small data files for the pack.
    Serve({.Releases = {{.Version = kV1, .Files = files}},
           .Packs = {.Count = 1, .LeftOut = {"cut.bin", "done.bin", "part.bin"}}});
    const UpdatePlan plan = CheckOnly();
    // Copies a file the server offers into the download folder under the name the installer looks
    // for, as an earlier attempt would have left it.
    const auto put = [&](const std::string& server_path, const std::string& name) {
        FileSystem::CreateDirectories(FileSystem::Parent(DownloadFile(kV1, name)));
        FileSystem::WriteAllBytes(DownloadFile(kV1, name),
                                  FileSystem::ReadAllBytes(tree_->PathOf(server_path)));
    };
    const PackRef& pack = plan.Packs.at(0);
    put("packs/" + pack.Sha256, pack.Sha256 + ".pack");
    put(ObjectOf(kV1, "done.bin"), tree_->Entry(kV1, "done.bin").Sha256 + ".zst");
    // This part already holds the whole object and lacks only its final name. The installer has to
    // notice that no bytes are missing instead of asking for more.
    put(ObjectOf(kV1, "part.bin"), tree_->Entry(kV1, "part.bin").Sha256 + ".zst.part");
    const std::string cut = ObjectOf(kV1, "cut.bin");
    // The fault holds for one request only, so the retry within the same Download call can finish.
    server_->AddFault(cut, {.CutAfter = 100000}, 1);

    Download(plan);

    EXPECT_EQ(Staged(kV1), files);
    // The pack, the finished object and the complete part are absent from the list; only the cut
    // object was asked for, once before the cut and once after.
    EXPECT_EQ(Requested(""), (std::vector<std::string>{cut, cut}));
    // Bytes 0 to 99999 arrived before the cut, so the second request starts at byte 100000.
    EXPECT_EQ(server_->RangesFor(cut), (std::vector<std::string>{"", "bytes=100000-"}));
    EXPECT_EQ(installer_->FromPacks(), 2);
}

// Stops `stop` on the first sample of `label` that is neither its start nor
// its end, once every file of `staged` has been staged and verified, so that
// the cancel falls into the parallel phase with some files done.
class CancelMidFile {
public:
    CancelMidFile(std::string label, std::vector<std::pair<std::string, FileEntry>> staged)
        : label_(std::move(label)), staged_(std::move(staged)) {}

    // The returned sink holds a pointer to this object, so the object has to stay in place for as
    // long as the download may report.
    ProgressSink Sink() {
        return [this](const InstallProgress& sample) {
            // The strict bounds leave out the first and last moments of the file, so a part with
            // some but not all of its bytes is on disk. Once the stop is requested, later samples
            // pass straight through.
            if (sample.File == label_ && sample.FileDone > 0 &&
                sample.FileDone < sample.FileTotal && !stop_.stop_requested()) {
                // Waiting comes before the stop. The other way round, the small files might be
                // cancelled too, and the test could not count on finding them staged.
                AwaitStaged();
                stop_.request_stop();
            }
        };
    }
    std::stop_token Token() const { return stop_.get_token(); }

private:
    // Blocks the thread that reports the sample while other threads stage the small files. After
    // 20 seconds it gives up and lets the cancel go ahead, so a stuck download fails the later
    // checks instead of hanging the run.
    void AwaitStaged() const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!AllStaged() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bool AllStaged() const {
        for (const auto& [path, entry] : staged_) {
            // Looks at the file on disk against its entry, so a file that is there but incomplete
            // does not count as staged.
            if (!Installer::Verified(path, entry)) {
                return false;
            }
        }
        return true;
    }

    std::string label_;
    std::vector<std::pair<std::string, FileEntry>> staged_;
    std::stop_source stop_;
};

TEST_F(DownloadTest, ACancelLeavesPartsAndStagedFilesAndTheNextAttemptResumes) {
    const std::map<std::string, std::string> files = {{"a.txt", "alpha"},
                                                      {"b.txt", "beta"},
                                                      {"c.txt", "gamma"},
                                                      {"z/big.bin", RandomText(1 << 20, 2)}};
    Serve({.Releases = {{.Version = kV1, .Files = files}}});
    const UpdatePlan plan = CheckOnly();
    const std::string big = ObjectOf(kV1, "z/big.bin");
    // Slow enough that the cancel arrives long before the end.
    server_->AddFault(big, {.ChunkInterval = std::chrono::milliseconds(20), .ChunkBytes = 65536});
    std::vector<std::pair<std::string, FileEntry>> small;
    for (const char* path : {"a.txt", "b.txt", "c.txt"}) {
        small.emplace_back(StagedFile(kV1, path), tree_->Entry(kV1, path));
    }
    CancelMidFile cancel("z/big.bin", small);

    ExpectThrows<OperationCancelledError>(
        [&] { installer_->DownloadAsync(client_, plan, cancel.Sink(), cancel.Token()); },
        "the operation was cancelled");

    const std::string part = DownloadFile(kV1, tree_->Entry(kV1, "z/big.bin").Sha256 + ".zst.part");
    // A missing part counts as 0 bytes and fails the next check, rather than throwing here.
    const std::int64_t kept = FileSystem::FileLength(part).value_or(0);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, tree_->Entry(kV1, "z/big.bin").Z);
    for (const auto& [path, entry] : small) {
        EXPECT_TRUE(Installer::Verified(path, entry)) << path;
    }

    // The second attempt runs at full speed, and with the record emptied the checks below see its
    // requests alone.
    server_->ClearFaults();
    server_->ClearRequests();
    Download(plan);

    EXPECT_EQ(Staged(kV1), files);
    EXPECT_EQ(Requested(""), std::vector<std::string>{big});
    // The range has to begin exactly at the length of the part: with 196608 bytes kept, it is
    // "bytes=196608-".
    EXPECT_EQ(server_->RangesFor(big),
              std::vector<std::string>{"bytes=" + std::to_string(kept) + "-"});
}

TEST_F(DownloadTest, ACancelWhileAPackIsReadStagesNothingAndKeepsThePack) {
    const std::map<std::string, std::string> files = {{"a.txt", "alpha"}, {"b.txt", "beta"}};
    Serve({.Releases = {{.Version = kV1, .Files = files}}, .Packs = {.Count = 1}});
    const UpdatePlan plan = CheckOnly();
    // A pack from an earlier attempt: its one sample comes before it is read.
    const std::string pack = DownloadFile(kV1, plan.Packs.at(0).Sha256 + ".pack");
    FileSystem::CreateDirectories(FileSystem::Parent(pack));
    FileSystem::WriteAllBytes(
        pack, FileSystem::ReadAllBytes(tree_->PathOf("packs/" + plan.Packs.at(0).Sha256)));
    std::stop_source cancel;
    // The stop comes from within the sink, so it is already set when the installer goes on to read
    // the pack.
    const ProgressSink stop_at_first_sample = [&](const InstallProgress&) {
        cancel.request_stop();
    };

    test::ExpectThrows<OperationCancelledError>(
        [&] { installer_->DownloadAsync(client_, plan, stop_at_first_sample, cancel.get_token()); },
        "the operation was cancelled");
    EXPECT_TRUE(Staged(kV1).empty());
    // Both files are in the pack, so a count of 0 shows that reading it was given up before any
    // file came out.
    EXPECT_EQ(installer_->FromPacks(), 0);
    EXPECT_TRUE(FileSystem::FileExists(pack));

    Download(plan);
    EXPECT_EQ(Staged(kV1), files);
    // The record is not cleared between the attempts, so this covers both: the pack on disk was
    // enough for the cancelled run and for the full one.
    EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
}  // namespace aw::test
