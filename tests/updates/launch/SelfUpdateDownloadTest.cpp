/*
 * Downloads a launcher build from a local server through SelfUpdate::DownloadAsync and checks the
 * files, the requests and the progress it leaves. The constructor publishes an archive and
 * describes it in update_ by path, digest and size; a test may then prepare the state folder or
 * falsify update_ before it calls Download. Inside the version folder the data goes from
 * launcher.tar.zst.part to launcher.tar.zst, once size and digest match, and from there to the
 * files folder. The amounts reported on the way gather in progress_.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "support/ExpectThrows.h"
#include "support/FakeUpdateServer.h"
#include "support/FileText.h"
#include "support/FolderLinks.h"
#include "support/FolderSnapshot.h"
#include "support/TarBuilder.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"
#include "updates/trust/Hashing.h"

namespace aw {
namespace {

using test::ExpectThrows;
using test::TarItem;

// Used as the path below the site folder, as the path the server is asked for and as the name in
// the mismatch message.
constexpr const char* kBuildPath = "launcher/2.0.0/linux-x64.tar.zst";
constexpr std::int64_t kPaddedSize = 5000;

// `frame` followed by a skippable zstd frame that makes it `size` bytes long:
// a build of a round size that still unpacks.
Bytes PaddedTo(Bytes frame, std::int64_t size) {
    // The 8 bytes are the header of the skippable frame: a magic number of four bytes and a length
    // of four, both little-endian. For a frame of 300 bytes and a size of 5000 the padding is
    // 4692, or 0x1254, written as 54 12 00 00. The frame must be at least 8 bytes shorter than the
    // size, or the length would be negative before the cast.
    const auto padding =
        static_cast<std::uint32_t>(size - static_cast<std::int64_t>(frame.size()) - 8);
    const std::uint8_t header[] = {0x50,
                                   0x2A,
                                   0x4D,
                                   0x18,
                                   static_cast<std::uint8_t>(padding),
                                   static_cast<std::uint8_t>(padding >> 8),
                                   static_cast<std::uint8_t>(padding >> 16),
                                   static_cast<std::uint8_t>(padding >> 24)};
    for (const std::uint8_t byte : header) {
        frame.push_back(static_cast<std::byte>(byte));
    }
    frame.resize(static_cast<std::size_t>(size), std::byte{0x5A});
    return frame;
}

// A launcher folder and a server that offers build 2.0.0 of 5,000 bytes.
class SelfUpdateDownloadTest : public ::testing::Test {
protected:
    // The server needs the site path at once, so temp_ has to be declared before server_. Digest
    // and size are taken for the padded archive, so an unchanged update_ matches what is served.
    SelfUpdateDownloadTest() : server_(temp_ / "site") {
        const Bytes archive =
            PaddedTo(test::MakeTarZst({TarItem::File("ashfenwarden-launcher", "new launcher"),
                                       TarItem::File("libextra.so", "library")}),
                     kPaddedSize);
        const std::string served = temp_ / (std::string("site/") + kBuildPath);
        FileSystem::CreateDirectories(FileSystem::Parent(served));
        FileSystem::WriteAllBytes(served, archive);
        update_ = {"2.0.0", FileRef{kBuildPath, Hashing::Sha256File(served), kPaddedSize}};
    }

    std::string Download() {
        // Each call makes a new updater and a new source, so only the files on disk carry over
        // from one download to the next. The amounts are appended to progress_, which a test must
        // clear itself between two downloads.
        const SelfUpdate updater(std::make_shared<HttpSource>(*Url::Parse(server_.Url())),
                                 "linux-x64", launcher_);
        return updater.DownloadAsync(
            update_, [this](std::int64_t bytes) { progress_.push_back(bytes); }, {});
    }

    std::string InState(std::string_view relative) const {
        // In the platform's own path form, because ExpectUnpacked compares it as text with the
        // folder that the download returns.
        return launcher_ + test::NativePath("/.aw-launcher/2.0.0/" + std::string(relative));
    }

    std::string Read(const std::string& path) const { return test::ReadText(path); }

    // The callback gets the bytes added since the last report, not a running total, so the sum
    // must equal the size of the build.
    std::int64_t Reported() const {
        return std::accumulate(progress_.begin(), progress_.end(), std::int64_t{0});
    }

    void ExpectUnpacked(const std::string& folder) const {
        EXPECT_EQ(folder, InState("files"));
        EXPECT_EQ(Read(folder + "/ashfenwarden-launcher"), "new launcher");
        EXPECT_EQ(Read(folder + "/libextra.so"), "library");
        EXPECT_FALSE(FileSystem::EntryExists(InState("launcher.tar.zst.part")));
    }

    test::TempDir temp_;
    test::FakeUpdateServer server_;
    std::string launcher_ = temp_ / "launcher";
    LauncherUpdate update_;
    std::vector<std::int64_t> progress_;
};

TEST_F(SelfUpdateDownloadTest, FreshDownloadIsVerifiedKeptAndUnpacked) {
    ExpectUnpacked(Download());
    EXPECT_EQ(Hashing::Sha256File(InState("launcher.tar.zst")), update_.File.Sha256);
    EXPECT_EQ(Reported(), kPaddedSize);
    EXPECT_EQ(server_.RequestsFor(kBuildPath).size(), 1u);
}

TEST_F(SelfUpdateDownloadTest, VerifiedArchiveIsNotFetchedAgainButItsFilesAreRebuilt) {
    Download();
    FileSystem::WriteAllBytes(InState("files/libextra.so"), AsBytes("changed"));
    FileSystem::WriteAllBytes(InState("files/stray.so"), AsBytes("stray"));
    server_.ClearRequests();
    // Cleared together with the requests, so that both being empty below speaks for the second
    // download alone.
    progress_.clear();

    ExpectUnpacked(Download());
    EXPECT_FALSE(FileSystem::EntryExists(InState("files/stray.so")));
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_TRUE(progress_.empty());
}

TEST_F(SelfUpdateDownloadTest, KeptArchiveThatNoLongerMatchesIsFetchedAgain) {
    FileSystem::CreateDirectories(InState(""));
    // The size is right and only the contents are wrong, so a check of the length would not notice
    // it.
    FileSystem::WriteAllBytes(InState("launcher.tar.zst"), Bytes(kPaddedSize, std::byte{1}));
    ExpectUnpacked(Download());
    EXPECT_EQ(server_.RequestsFor(kBuildPath).size(), 1u);
}

TEST_F(SelfUpdateDownloadTest, ResumedPartIsReportedFirstAndContinued) {
    const Bytes served = FileSystem::ReadAllBytes(temp_ / (std::string("site/") + kBuildPath));
    FileSystem::CreateDirectories(InState(""));
    FileSystem::WriteAllBytes(InState("launcher.tar.zst.part"), std::span(served).first(1000));

    ExpectUnpacked(Download());
    ASSERT_FALSE(progress_.empty());
    // The 1000 bytes already on disk come as the first report and the 4000 fetched bytes follow,
    // which makes 5000 again.
    EXPECT_EQ(progress_.front(), 1000);
    EXPECT_EQ(Reported(), kPaddedSize);
    ASSERT_EQ(server_.RequestsFor(kBuildPath).size(), 1u);
    EXPECT_EQ(server_.RequestsFor(kBuildPath)[0].Range, "bytes=1000-");
}

TEST_F(SelfUpdateDownloadTest, EmptyOrOverlongPartIsNotReported) {
    for (const std::int64_t length : {std::int64_t{0}, kPaddedSize + 1}) {
        SCOPED_TRACE(length);
        // The round before left a verified archive, which would be used without any download and
        // so without any progress.
        FileSystem::RemoveTree(launcher_);
        progress_.clear();
        FileSystem::CreateDirectories(InState(""));
        FileSystem::WriteAllBytes(InState("launcher.tar.zst.part"),
                                  Bytes(static_cast<std::size_t>(length), std::byte{7}));

        ExpectUnpacked(Download());
        ASSERT_FALSE(progress_.empty());
        // Neither the 0 nor the 5001 bytes of the unusable part are reported, and the build is
        // counted from its start.
        EXPECT_NE(progress_.front(), length);
        EXPECT_EQ(Reported(), kPaddedSize);
    }
}

TEST_F(SelfUpdateDownloadTest, BuildThatDoesNotMatchTheChannelFileLeavesNoPart) {
    const std::pair<const char*, FileRef> cases[] = {
        {"another digest", {kBuildPath, std::string(64, '0'), kPaddedSize}},
        // The largest size that passes the cap, for a smaller file.
        {"another size", {kBuildPath, update_.File.Sha256, SelfUpdate::kLargestBuild}},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        update_.File = file;
        // Both rounds share one launcher folder. That works because a failed download leaves
        // neither a part nor an archive for the next one to pick up.
        ExpectThrows<InvalidDataError>(
            [&] { Download(); },
            "launcher/2.0.0/linux-x64.tar.zst does not match the signed channel file");
        EXPECT_FALSE(FileSystem::EntryExists(InState("launcher.tar.zst.part")));
        EXPECT_FALSE(FileSystem::EntryExists(InState("launcher.tar.zst")));
        EXPECT_FALSE(FileSystem::EntryExists(InState("files")));
    }
}

TEST_F(SelfUpdateDownloadTest, BuildAboveTheCapIsRefusedBeforeAnything) {
    // One byte over the cap of 268435456. The check uses the size from the channel file, so not
    // even the launcher folder is created.
    update_.File.Size = SelfUpdate::kLargestBuild + 1;
    ExpectThrows<InvalidDataError>([&] { Download(); },
                                   "the launcher build is bigger than 268435456 bytes");
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_FALSE(FileSystem::EntryExists(launcher_));
}

// The player moved the launcher's state elsewhere and left a link (a junction
// on Windows): the download is refused before anything is written there.
TEST_F(SelfUpdateDownloadTest, ALinkAtTheStateOrVersionFolderIsRefused) {
    const std::string mine = temp_ / "mine";
    for (const char* relative : {".aw-launcher", ".aw-launcher/2.0.0"}) {
        SCOPED_TRACE(relative);
        FileSystem::RemoveTree(launcher_);
        FileSystem::CreateDirectories(mine + "/photos");
        FileSystem::WriteAllBytes(mine + "/photos/1.jpg", AsBytes("the player's"));
        const std::string place = FileSystem::Join(launcher_, relative);
        FileSystem::CreateDirectories(FileSystem::Parent(place));
        if (const auto reason = test::FolderLinks::Make(mine, place)) {
            GTEST_SKIP() << *reason;
        }
        const auto before = test::Snapshot(mine);

        // The message names the link itself and not a folder below it, so the player learns which
        // entry to replace.
        ExpectThrows<UpdateRefusedException>(
            [&] { (void)Download(); },
            place +
                " is a link, which the launcher never lists, writes or deletes through: replace "
                "it with what it leads to, or link the whole launcher folder instead");

        EXPECT_EQ(test::Snapshot(mine), before);
        // Takes away the link alone, so that RemoveTree in the next round does not meet it; the
        // player's folder stays and is filled again with the same file.
        FileSystem::RemoveFile(place);
    }
}

}  // namespace
}  // namespace aw
