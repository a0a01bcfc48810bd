/*
 * Runs downloads and updates for a client folder on a small mounted disk and checks what happens
 * when room runs out. The fixture mounts the disk; each test then serves releases, resizes the
 * disk, makes a plan, and downloads and applies it. One group of cases is short of room from the
 * start and must be refused before any request. The other test fills the disk once a download
 * begins and expects the partial files to be removed. Both then make room and update again, so a
 * failed run must leave a state that the next one can finish from.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DownloadFixture.h"
#include "support/SmallDisk.h"
#include "updates/base/ByteCountText.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

// Random content keeps compression from shrinking the stored object, so the room figures of the
// tests can be reckoned from the plain size.
std::string Incompressible(std::int64_t size, std::uint32_t seed) {
    return std::string(AsText(RandomBytes(static_cast<std::size_t>(size), seed)));
}

// Passes every call to `inner`; before the first download begins, another
// program fills the disk.
class FillingSource final : public IReleaseSource {
public:
    // The disk is held by reference, so it must outlive every download made through this source.
    FillingSource(std::shared_ptr<IReleaseSource> inner, const SmallDisk& disk, std::int64_t left)
        : inner_(std::move(inner)), disk_(disk), left_(left) {}

    std::string Describe() const override { return inner_->Describe(); }
    // Reading leaves the disk alone; only a download triggers the filling, so a plan can still be
    // made while there is room.
    Bytes ReadAsync(std::string_view path, std::int64_t max_bytes,
                    const std::stop_token& cancel) const override {
        return inner_->ReadAsync(path, max_bytes, cancel);
    }
    void DownloadAsync(std::string_view path, const std::string& target, std::int64_t size,
                       const Progress& progress, const std::stop_token& cancel) const override {
        // Every download waits until the disk is full.
        std::call_once(filled_, [this] { disk_.FillLeaving(left_); });
        inner_->DownloadAsync(path, target, size, progress, cancel);
    }

private:
    std::shared_ptr<IReleaseSource> inner_;
    const SmallDisk& disk_;
    std::int64_t left_;
    // Mutable because DownloadAsync is const. Concurrent callers of call_once block until the
    // first one has filled the disk, so none starts writing early.
    mutable std::once_flag filled_;
};

// A client folder alone on a small disk of its own.
class FullDiskTest : public DownloadTest {
protected:
    // Without a disk the skip also keeps the test body from running, so the tests use disk_
    // without checking it for null.
    void SetUp() override {
        std::string why;
        disk_ = SmallDisk::Mount(temp_ / "disk", 64 * kMiB, why);
        if (!disk_) {
            GTEST_SKIP() << why;
        }
        client_on_disk_ = FileSystem::Join(disk_->Folder(), "client");
    }

    // Forgets the requests made for the check, so that later assertions on the server's requests
    // see the download's alone.
    UpdatePlan CheckOnDisk() {
        UpdatePlan plan = installer_->CheckAsync(client_on_disk_, {});
        server_->ClearRequests();
        return plan;
    }
    void DownloadOnDisk(const UpdatePlan& plan) {
        installer_->DownloadAsync(client_on_disk_, plan, {}, {});
    }
    void Update() {
        const UpdatePlan plan = CheckOnDisk();
        DownloadOnDisk(plan);
        installer_->Apply(client_on_disk_, plan);
    }
    // The partial downloads left in the staging root.
    std::vector<std::string> Parts() const {
        std::vector<std::string> parts;
        for (const auto& [path, content] : Snapshot(Installer::StagingRoot(client_on_disk_))) {
            if (path.ends_with(".part")) {
                parts.push_back(path);
            }
        }
        return parts;
    }

    // A member of the derived fixture, so it is destroyed before the inherited temp_, whose folder
    // holds the mount.
    std::unique_ptr<SmallDisk> disk_;
    std::string client_on_disk_;
};

struct RoomCase {
    const char* Name;
    // The size the disk gets just before the check, after the old release, if any, is installed.
    std::int64_t DiskBytes;
    // An update of one big file by a small patch; otherwise a fresh install.
    bool Patch;
    bool Fits;
};

class FullDiskRoomTest : public FullDiskTest, public ::testing::WithParamInterface<RoomCase> {};

// The big file is 4 MiB of incompressible bytes: a fresh install needs its
// object and its staged copy (8 MiB), an update by patch the staged copy
// beside the installed one.
TEST_P(FullDiskRoomTest, ARunThatCannotFinishIsRefusedBeforeItDownloads) {
    const std::string old_big = Incompressible(4 * kMiB, 1);
    std::string new_big = old_big;
    // Seven bytes replace seven, so the size stays 4 MiB and nearly all of the old content can be
    // reused by a patch.
    new_big.replace(1000, 7, "changed");
    const auto& param = GetParam();
    if (param.Patch) {
        Serve({.Releases = {{.Version = kV1, .Files = {{"big.bin", old_big}}},
                            {.Version = kV2, .Files = {{"big.bin", new_big}, {"a.txt", "a"}}}}});
        tree_->Install(client_on_disk_, kV1);
    } else {
        Serve({.Releases = {{.Version = kV1, .Files = {{"big.bin", old_big}, {"a.txt", "a"}}}}});
    }
    const std::string version = param.Patch ? kV2 : kV1;
    // The resize must come before the free room is measured below, since the refusal is expected
    // to quote that very figure.
    disk_->Resize(param.DiskBytes);
    const UpdatePlan plan = CheckOnDisk();
    const std::map<std::string, std::string> before = Snapshot(client_on_disk_);
    const std::int64_t free_before = disk_->Free();

    if (param.Fits) {
        DownloadOnDisk(plan);
        installer_->Apply(client_on_disk_, plan);
        EXPECT_EQ(Snapshot(client_on_disk_).at("big.bin"), param.Patch ? new_big : old_big);
        // Only big.bin can count as patched: a.txt is new in the second release and has no older
        // content to start from.
        EXPECT_EQ(installer_->Patched(), param.Patch ? 1 : 0);
        return;
    }
    try {
        DownloadOnDisk(plan);
        FAIL() << "the download was not refused";
    } catch (const UpdateRefusedException& refusal) {
        const std::string message = refusal.what();
        // The needed amount itself is not compared, only the words around it and the free amount.
        const std::string start = "not enough room on " + disk_->Folder() + ": the update needs ";
        EXPECT_TRUE(message.starts_with(start)) << message;
        EXPECT_NE(message.find(" and " + ByteCountText(free_before) + " is free; free up "),
                  std::string::npos)
            << message;
        EXPECT_TRUE(message.ends_with(" and try again")) << message;
    }
    EXPECT_EQ(server_->Requests(), std::vector<FakeRequest>{}) << "nothing downloaded";
    EXPECT_EQ(disk_->Free(), free_before);
    std::map<std::string, std::string> after = Snapshot(client_on_disk_);
    // The staging folder may differ after a refused run; everything else, the rest of .aw
    // included, must be as before.
    std::erase_if(after, [](const auto& item) { return item.first.starts_with(".aw/staging"); });
    EXPECT_EQ(after, before);

    // With room, the next run goes through.
    disk_->Resize(32 * kMiB);
    Update();
    EXPECT_EQ(Snapshot(client_on_disk_).at("big.bin"), param.Patch ? new_big : old_big);
}

// A fresh install needs 8 MiB, so 12 fits and 7 does not. With a patch, the installed and the
// staged copy take 8 MiB together: 10 fits, though a whole 4 MiB object on top would make 12, and
// 6 leaves just 2 beside the installed copy.
INSTANTIATE_TEST_SUITE_P(Cases, FullDiskRoomTest,
                         ::testing::Values(RoomCase{"FreshInstallFits", 12 * kMiB, false, true},
                                           RoomCase{"FreshInstallShort", 7 * kMiB, false, false},
                                           RoomCase{"PatchFitsWhereTheObjectWouldNot", 10 * kMiB,
                                                    true, true},
                                           RoomCase{"PatchShort", 6 * kMiB, true, false}),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(FullDiskTest, ADiskThatFillsDuringTheDownloadStopsItAtOnceAndGivesTheRoomBack) {
    const std::string big = Incompressible(4 * kMiB, 3);
    Serve({.Releases = {{.Version = kV1, .Files = {{"big.bin", big}, {"a.txt", "a"}}}}});
    disk_->Resize(16 * kMiB);
    // The 16 MiB disk has room for the 8 MiB a fresh install needs, so the run is not refused up
    // front. The filling then leaves 1 MiB, too little for the 4 MiB object, and the failure comes
    // while it is being written.
    installer_ = MakeInstaller(std::make_shared<FillingSource>(SourceFor(*server_), *disk_, kMiB));
    const UpdatePlan plan = CheckOnDisk();

    try {
        DownloadOnDisk(plan);
        FAIL() << "the download went through on a full disk";
    } catch (const DiskFullError& full) {
        const std::string message = full.what();
        EXPECT_NE(message.find(".part: No space left on device; not enough room on " +
                               disk_->Folder() + ": the update needs "),
                  std::string::npos)
            << message;
        EXPECT_TRUE(
            message.ends_with("; the unfinished downloads were deleted to give the room back"))
            << message;
    }
    EXPECT_EQ(server_->RequestsFor(ObjectOf(kV1, "big.bin")).size(), 1u)
        << "a full disk is no network fault to retry";
    EXPECT_EQ(Parts(), std::vector<std::string>{});
    // Less at most the pages of the small file staged meanwhile.
    EXPECT_GE(disk_->Free(), kMiB - 16 * 1024) << "the room the download took is back";

    // Once the other program's file is gone, the next run finishes.
    disk_->Unfill();
    installer_ = MakeInstaller(SourceFor(*server_));
    Update();
    EXPECT_EQ(Snapshot(client_on_disk_).at("big.bin"), big);
}

}  // namespace
}  // namespace aw::test
