
/*
 * Feeds archives built in memory to SelfUpdate::UnpackAsync and checks the files it writes, the
 * names it returns and the errors it raises. The bytes pass through a zstd decoder and a tar
 * reader, entry by entry, into one flat folder, so an error can come from either layer or from the
 * rules for a launcher pack. Entries are written as they are read: a refused pack may leave
 * earlier files behind, which is why tests empty the folder between rounds. The last test uses a
 * stream of its own to stop the work halfway.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/ExpectThrows.h"
#include "support/FileModes.h"
#include "support/SampleData.h"
#include "support/ScriptedReadStream.h"
#include "support/TarBuilder.h"
#include "support/TempDir.h"
#include "support/ZstdEncode.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::ExpectThrows;
using test::TarItem;

// Put into most packs so that they are not refused for lacking the executable. Its content is 8
// bytes long, which the test of the cap relies on.
const TarItem kExecutable = TarItem::File("ashfenwarden-launcher", "launcher");

// An empty folder to unpack into.
class SelfUpdateUnpackTest : public ::testing::Test {
protected:
    SelfUpdateUnpackTest() { FileSystem::CreateDirectories(folder_); }

    // The archive is taken by value and moved into the stream, so a caller can use its own copy
    // again. The default token can never be stopped.
    std::vector<std::string> Unpack(Bytes archive, std::string_view platform = "linux-x64",
                                    const std::stop_token& cancel = {}) {
        return SelfUpdate::UnpackAsync(
            std::make_unique<test::ScriptedReadStream>(std::move(archive)), folder_, platform,
            cancel);
    }

    std::string Read(std::string_view name) const {
        return std::string(
            AsText(FileSystem::ReadAllBytes(temp_ / ("files/" + std::string(name)))));
    }

    test::TempDir temp_;
    std::string folder_ = temp_ / "files";
};

TEST_F(SelfUpdateUnpackTest, WritesEveryFileExecutableAndGivesTheNamesInOrdinalOrder) {
    const std::vector<std::string> names = Unpack(test::MakeTarZst(
        {TarItem::File("libz.so", "z"), kExecutable, TarItem::File("Lib\xc3\xa4.so", "umlaut"),
         TarItem::File("LibB.so", "b")}));
    // Ordered by bytes, not by the order in the archive or by language: B is 0x42 and comes before
    // 0xC3, the first byte of the umlaut, and capital letters come before small ones.
    EXPECT_EQ(names, (std::vector<std::string>{"LibB.so", "Lib\xc3\xa4.so", "ashfenwarden-launcher",
                                               "libz.so"}));
    for (const std::string& name : names) {
        EXPECT_TRUE(test::FileModes::ExecutableByAll(temp_ / ("files/" + name))) << name;
    }
    EXPECT_EQ(Read("ashfenwarden-launcher"), "launcher");
    EXPECT_EQ(Read("Lib\xc3\xa4.so"), "umlaut");
}

TEST_F(SelfUpdateUnpackTest, ExecutableOfThePlatformIsFoundIgnoringCase) {
    const std::vector<std::string> names =
        Unpack(test::MakeTarZst({TarItem::File("ASHFENWARDEN.exe", "launcher")}), "win-x64");
    // The name comes back as the archive spells it, not as the platform's usual spelling.
    EXPECT_EQ(names, std::vector<std::string>{"ASHFENWARDEN.exe"});
}

TEST_F(SelfUpdateUnpackTest, RefusedEntriesNameThemselves) {
    // Three kinds of refusal: a name that is not plain on some platform, a name that is reserved
    // or already taken, and an entry that is not a file with content. Names are compared ignoring
    // case, so Lib.dll collides with lib.dll and the second one is named. A byte that is not valid
    // UTF-8 appears in the message as the replacement character.
    const struct {
        std::vector<TarItem> items;
        std::string message;
    } cases[] = {
        {{TarItem::File("a/b.dll", "x")}, "launcher pack: a/b.dll is not a plain file name"},
        {{TarItem::File("/x.dll", "x")}, "launcher pack: /x.dll is not a plain file name"},
        {{TarItem::File("..", "x")}, "launcher pack: .. is not a plain file name"},
        {{TarItem::File("CON", "x")}, "launcher pack: CON is not a plain file name"},
        {{TarItem::File("x.", "x")}, "launcher pack: x. is not a plain file name"},
        {{TarItem::File("x ", "x")}, "launcher pack: x  is not a plain file name"},
        // libarchive's Windows build reads '\\' in a name as '/'.
        {{TarItem::File("a\\b.dll", "x")},
         BuildSettings::Platform == "win-x64" ? "launcher pack: a/b.dll is not a plain file name"
                                              : "launcher pack: a\\b.dll is not a plain file name"},
        {{TarItem::File("a\xff.dll", "x")},
         "launcher pack: a\xef\xbf\xbd.dll is not a plain file name"},
        {{TarItem::File(".config", "x")}, "launcher pack: .config is refused or there twice"},
        {{TarItem::File("lib.dll", "x"), TarItem::File("Lib.dll", "y")},
         "launcher pack: Lib.dll is refused or there twice"},
        {{TarItem::Directory("sub")}, "launcher pack: sub/ is not a regular file"},
        {{TarItem::Symlink("link", "ashfenwarden-launcher")},
         "launcher pack: link is not a regular file"},
        {{TarItem::HardLink("hard", "ashfenwarden-launcher")},
         "launcher pack: hard is not a regular file"},
        {{TarItem::File("empty.dll", "")}, "launcher pack: empty.dll is not a regular file"},
        {{TarItem{"pipe", TarItem::Kind::Fifo, {}, 0, {}}},
         "launcher pack: pipe is not a regular file"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        // The executable goes first, so the refusal can only be due to the entries under test.
        std::vector<TarItem> items{kExecutable};
        items.insert(items.end(), test.items.begin(), test.items.end());
        ExpectThrows<InvalidDataError>([&] { Unpack(test::MakeTarZst(items)); }, test.message);
        FileSystem::RemoveTree(folder_);
        FileSystem::CreateDirectories(folder_);
    }
}

TEST_F(SelfUpdateUnpackTest, PackWithoutTheExecutableIsRefusedAfterUnpacking) {
    const std::pair<const char*, const char*> cases[] = {
        {"linux-x64", "launcher pack: no ashfenwarden-launcher"},
        {"win-x64", "launcher pack: no AshfenWarden.exe"},
    };
    for (const auto& [platform, message] : cases) {
        ExpectThrows<InvalidDataError>(
            [&] { Unpack(test::MakeTarZst({TarItem::File("lib.so", "x")}), platform); }, message);
    }
    // The check for the executable runs after the last entry, so the library is already on disk.
    // The second round also finds it there from the first, and still fails for the missing
    // executable alone.
    EXPECT_EQ(Read("lib.so"), "x");
}

TEST_F(SelfUpdateUnpackTest, DamagedArchivesFailWithTheirOwnErrors) {
    // Random bytes hardly compress, so half of the archive ends in the middle of the frame's data.
    const Bytes archive = test::MakeTarZst(
        {kExecutable, TarItem::File("lib.so", std::string(AsText(test::RandomBytes(20000))))});
    Bytes damaged = archive;
    // Flips one bit of the number that marks a zstd frame, so the decoder refuses the input at its
    // first bytes.
    damaged[0] ^= std::byte{0x01};
    ExpectThrows<DecompressionError>([&] { Unpack(damaged); }, "Unknown frame descriptor");

    const Bytes cut_frame(archive.begin(), archive.begin() + static_cast<long>(archive.size() / 2));
    ExpectThrows<EndOfStreamError>([&] { Unpack(cut_frame); }, "Premature end of stream");

    // A whole frame around a tar that ends inside the library's data.
    Bytes cut_tar = test::MakeTar({kExecutable, TarItem::File("lib.so", std::string(20000, 'l'))});
    // Cut before it is compressed: the decoder sees a complete frame, and only the tar reader can
    // notice the missing data.
    cut_tar.resize(cut_tar.size() / 2);
    ExpectThrows<InvalidDataError>([&] { Unpack(test::ZstdEncode::Compress(cut_tar)); },
                                   "Truncated tar archive");
}

TEST_F(SelfUpdateUnpackTest, UnpackedBytesMayReachTheCapButNotPassIt) {
    // The cap of 805306368 counts the files together: 8 bytes of the executable and 805306360 of
    // data.pak reach it exactly and are accepted.
    const std::int64_t rest = SelfUpdate::kLargestUnpacked - 8;  // "launcher" has 8 bytes
    EXPECT_EQ(Unpack(test::MakeTarZstStreamed({kExecutable, TarItem::ZeroFile("data.pak", rest)})),
              (std::vector<std::string>{"ashfenwarden-launcher", "data.pak"}));
    EXPECT_EQ(FileSystem::FileLength(temp_ / "files/data.pak"), rest);

    // Without this the data.pak of the accepted pack would still be there and the last check would
    // fail.
    FileSystem::RemoveTree(folder_);
    FileSystem::CreateDirectories(folder_);
    ExpectThrows<InvalidDataError>(
        [&] {
            Unpack(
                test::MakeTarZstStreamed({kExecutable, TarItem::ZeroFile("data.pak", rest + 1)}));
        },
        "launcher pack: more than 805306368 bytes");
    EXPECT_FALSE(FileSystem::EntryExists(temp_ / "files/data.pak"));
}

// Hands out its bytes and stops `stop` once `stop_after` of them are out.
class StoppingStream final : public ReadableStream {
public:
    StoppingStream(Bytes data, std::stop_source stop, std::size_t stop_after)
        : data_(std::move(data)), stop_(std::move(stop)), stop_after_(stop_after) {}

    std::size_t Read(std::span<std::byte> buffer) override {
        // Gives out at most 4096 bytes for each call. Otherwise one large read could hand over the
        // whole archive before the stop is requested.
        const std::size_t count =
            data_.Read(buffer.first(std::min<std::size_t>(buffer.size(), 4096)));
        if (data_.Position() >= stop_after_) {
            // Copies of a stop_source share one state, so this reaches the token that the test
            // took from its own copy. Asking again on later reads changes nothing.
            stop_.request_stop();
        }
        return count;
    }

private:
    test::ScriptedReadStream data_;
    std::stop_source stop_;
    std::size_t stop_after_;
};

TEST_F(SelfUpdateUnpackTest, StopEndsTheUnpackBetweenEntriesAndWhileCopying) {
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(Unpack(test::MakeTarZst({kExecutable}), "linux-x64", stopped.get_token()),
                 OperationCancelledError);
    // The token was stopped before the call, so not even the first entry is written.
    EXPECT_TRUE(FileSystem::ListFiles(folder_).empty());

    // Data that does not compress, so that the stop comes halfway through it.
    const std::size_t size = 4 << 20;
    const Bytes archive = test::MakeTarZst(
        {kExecutable, TarItem::File("big.pak", std::string(AsText(test::RandomBytes(size))))});
    std::stop_source stop;
    auto input = std::make_unique<StoppingStream>(archive, stop, archive.size() / 2);
    EXPECT_THROW(SelfUpdate::UnpackAsync(std::move(input), folder_, "linux-x64", stop.get_token()),
                 OperationCancelledError);
    // A missing file counts as 0 bytes and fails the next check. The partial file proves that the
    // stop took effect during the copy and not only between two entries.
    const std::int64_t copied = FileSystem::FileLength(temp_ / "files/big.pak").value_or(0);
    EXPECT_GT(copied, 0);
    EXPECT_LT(copied, static_cast<std::int64_t>(size));
}

}  // namespace
}  // namespace aw
