/*
 * Builds small tar archives in memory, reads them back through TarReader and checks the headers,
 * data and errors that come out. ReadTar gives the reader the bare archive and ReadTarZst puts the
 * zstd stream in between; both go through ReadArchive, which reads each entry's data to the end
 * before it asks for the next header. The damage tests cut or alter one fixture archive at fixed
 * byte offsets, so a change to its two items moves the offsets they rely on.
 */
#include "updates/trust/TarReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ExpectThrows.h"
#include "support/Latin1Locale.h"
#include "support/ReadAll.h"
#include "support/SampleData.h"
#include "support/ScriptedReadStream.h"
#include "support/TarBuilder.h"
#include "support/TempDir.h"
#include "support/ZstdEncode.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/trust/Zstd.h"

namespace aw {
namespace {

using test::ExpectThrows;
using test::ScriptedReadStream;
using test::TarFormat;
using test::TarItem;
using Type = TarReader::EntryType;

struct ReadEntry {
    TarReader::Entry Header;
    std::string Data;
};

std::string Text(const Bytes& bytes) {
    return std::string(AsText(bytes));
}

// The last call of Next, the one that ends the loop, also takes the reader to the end of the
// archive, so failures placed there surface here too.
std::vector<ReadEntry> ReadArchive(std::unique_ptr<ReadableStream> input) {
    TarReader reader(std::move(input));
    std::vector<ReadEntry> entries;
    while (auto entry = reader.Next()) {
        entries.push_back({*entry, Text(test::ReadAll(reader.Data(), 4096))});
    }
    return entries;
}

// A tar archive read straight, without zstd.
std::vector<ReadEntry> ReadTar(Bytes tar) {
    return ReadArchive(std::make_unique<ScriptedReadStream>(std::move(tar)));
}

// A zstd-compressed tar archive read through the zstd stream, as packs are.
std::vector<ReadEntry> ReadTarZst(Bytes tar_zst) {
    return ReadArchive(Zstd::Decompress(std::make_unique<ScriptedReadStream>(std::move(tar_zst))));
}

std::vector<std::string> Names(const std::vector<ReadEntry>& entries) {
    std::vector<std::string> names;
    for (const ReadEntry& entry : entries) {
        names.push_back(entry.Header.Name);
    }
    return names;
}

// A header's checksum: the sum of its bytes with the checksum field as spaces,
// in six octal digits, a NUL and a space.
void RewriteChecksum(std::span<std::byte> header) {
    unsigned sum = 0;
    for (std::size_t at = 0; at < 512; ++at) {
        sum += at >= 148 && at < 156 ? ' ' : std::to_integer<unsigned>(header[at]);
    }
    // The digits are written from the last to the first: a sum of 5000 leaves the remainders 0, 1,
    // 6, 1, 1, 0 and becomes "011610". Six digits suffice, since even 512 bytes of 255 add up to
    // 130560, below 8^6 = 262144.
    for (int digit = 5; digit >= 0; --digit, sum /= 8) {
        header[148 + static_cast<std::size_t>(digit)] = static_cast<std::byte>('0' + sum % 8);
    }
    header[154] = std::byte{0};
    header[155] = std::byte{' '};
}

TEST(TarReaderTest, TellsEntryTypesApartInEveryTarFormat) {
    const Bytes big = test::CompressibleBytes(100000, 1);
    const std::vector<TarItem> items = {
        TarItem::File("a.txt", "hello"),
        TarItem::Directory("dir"),
        TarItem::File("dir/b.bin", Text(big)),
        TarItem::Symlink("link", "a.txt"),
        TarItem::HardLink("hard", "a.txt"),
        TarItem::File("empty", ""),
        TarItem{"pipe", TarItem::Kind::Fifo, {}, 0, {}},
    };
    // In the order of items, because the loop compares by index. A directory comes back with a
    // trailing slash, hard links and pipes are both Other, and the last field is true only where
    // there is data, so the empty file has false.
    const std::vector<TarReader::Entry> expected = {
        {"a.txt", Type::RegularFile, 5, true},
        {"dir/", Type::Directory, 0, false},
        {"dir/b.bin", Type::RegularFile, 100000, true},
        {"link", Type::SymbolicLink, 0, false},
        {"hard", Type::Other, 0, false},
        {"empty", Type::RegularFile, 0, false},
        {"pipe", Type::Other, 0, false},
    };
    for (const TarFormat format : {TarFormat::Pax, TarFormat::Ustar, TarFormat::Gnu}) {
        SCOPED_TRACE(static_cast<int>(format));
        const auto entries = ReadTarZst(test::MakeTarZst(items, format));
        ASSERT_EQ(entries.size(), expected.size());
        for (std::size_t at = 0; at < entries.size(); ++at) {
            EXPECT_EQ(entries[at].Header, expected[at]) << expected[at].Name;
            EXPECT_EQ(entries[at].Data, items[at].Content) << expected[at].Name;
        }
    }
}

TEST(TarReaderTest, AnOldNulTypeFlagIsARegularFile) {
    Bytes tar = test::MakeTar({TarItem::File("old.txt", "v7 data")}, TarFormat::Ustar);
    // The type flag at offset 156 is covered by the checksum, which must be written again or the
    // header would be refused before the flag is judged.
    tar[156] = std::byte{0};
    RewriteChecksum(std::span(tar).first(512));
    const auto entries = ReadTar(tar);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Header, (TarReader::Entry{"old.txt", Type::RegularFile, 7, true}));
    EXPECT_EQ(entries[0].Data, "v7 data");
}

TEST(TarReaderTest, NamesComeAsTheArchiveStoresThem) {
    const std::vector<std::string> names = {
        "../x",
        "/etc/passwd",
        "a/../../b",
        "C:\\x",
        "CON",
        std::string(300, 'n'),
        "r\xC3\xA9sum\xC3\xA9/\xC3\xB1.txt",
        "not utf-8 \xFF",
    };
    std::vector<TarItem> items;
    for (const std::string& name : names) {
        items.push_back(TarItem::File(name, "x"));
    }
    // libarchive's Windows build turns '\\' into '/' in every name it reads;
    // the path rules refuse both spellings of this one.
    std::vector<std::string> read = names;
    if (BuildSettings::Platform == "win-x64") {
        read[3] = "C:/x";
    }
    // Ustar is left out because its header has no room for the name of 300 bytes.
    for (const TarFormat format : {TarFormat::Pax, TarFormat::Gnu}) {
        SCOPED_TRACE(static_cast<int>(format));
        EXPECT_EQ(Names(ReadTarZst(test::MakeTarZst(items, format))), read);
    }
}

TEST(TarReaderTest, UnreadDataIsSkippedAndReadsOutsideAnEntryGiveNothing) {
    const Bytes big = test::CompressibleBytes(100000, 2);
    TarReader reader(Zstd::Decompress(std::make_unique<ScriptedReadStream>(
        test::MakeTarZst({TarItem::File("big", Text(big)), TarItem::File("small", "tail")}))));
    Bytes buffer(10);
    EXPECT_EQ(reader.Data().Read(buffer), 0u);

    ASSERT_EQ(reader.Next()->Name, "big");
    ASSERT_EQ(reader.Data().Read(buffer), 10u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), big.begin()));

    // Only 10 of the 100000 bytes of "big" were read; Next has to pass over the other 99990 and
    // the padding to find the header of "small".
    ASSERT_EQ(reader.Next()->Name, "small");
    EXPECT_EQ(Text(test::ReadAll(reader.Data())), "tail");

    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.Data().Read(buffer), 0u);
    EXPECT_FALSE(reader.Next());
}

class TarReaderDamageTest : public ::testing::Test {
protected:
    // "a.txt": header at 0, data at 512..2560; "b.txt": header at 2560, data
    // at 3072; the end-of-archive blocks from 3584.
    const Bytes tar_ =
        test::MakeTar({TarItem::File("a.txt", std::string(2000, 'a')), TarItem::File("b.txt", "b")},
                      TarFormat::Ustar);

    // Data is padded to blocks of 512 bytes: the 2000 bytes of "a.txt" take 2048 and end at 512 +
    // 2048 = 2560. `size` must not exceed the archive.
    Bytes Cut(std::size_t size) const {
        return Bytes(tar_.begin(), tar_.begin() + static_cast<long>(size));
    }
};

TEST_F(TarReaderDamageTest, MalformedArchivesAreInvalidDataWithLibarchivesText) {
    Bytes bad_second_header = tar_;
    // Changes the name field of the second header without its checksum. The first entry stays
    // intact, so the error comes only when the reader moves on.
    bad_second_header[2560 + 5] ^= std::byte{1};
    const struct {
        const char* name;
        Bytes tar;
        std::string_view message;
    } cases[] = {
        {"empty", {}, "Unrecognized archive format"},
        {"no tar", ToBytes(std::string(3000, 'z')), "Unrecognized archive format"},
        {"cut inside the first header", Cut(100), "Unrecognized archive format"},
        {"cut inside the first entry's data", Cut(1600), "Truncated tar archive"},
        {"cut after the second header", Cut(3072), "Truncated tar archive"},
        {"damaged second header", bad_second_header, "Damaged tar archive"},
        // libarchive's own zstd filter must never run: it cannot take the
        // 2 GiB windows that releases may use.
        {"a compressed archive inside", test::ZstdEncode::Compress(tar_),
         "Unrecognized archive format"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A valid zstd frame is put around each broken tar, so the errors come from the tar layer.
        // The archive that is already compressed is compressed twice, and the reader sees the
        // inner frame.
        ExpectThrows<InvalidDataError>([&] { ReadTarZst(test::ZstdEncode::Compress(test.tar)); },
                                       test.message);
    }
}

TEST_F(TarReaderDamageTest, ACutAtAnEntryBoundaryLooksLikeTheEnd) {
    // Both cuts follow a whole padded entry. The reader takes the end of input there for the end
    // of the archive and does not insist on the closing blocks.
    EXPECT_EQ(Names(ReadTar(Cut(2560))), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(Names(ReadTar(Cut(3584))), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(TarReaderDamageTest, TheStreamsOwnErrorsReachTheCallerAsThemselves) {
    const std::exception_ptr failures[] = {
        std::make_exception_ptr(IoError("/x.pack: Input/output error")),
        std::make_exception_ptr(EndOfStreamError("Premature end of stream")),
        std::make_exception_ptr(DecompressionError("Data corruption detected")),
        std::make_exception_ptr(OperationCancelledError()),
    };
    // Before the first header, inside the first entry's data, inside the
    // second header, where the end-of-archive blocks should begin, and
    // between them (where libarchive would take a failed read for the end).
    for (const std::size_t at : {0, 1000, 2600, 3584, 4096}) {
        for (const auto& failure : failures) {
            SCOPED_TRACE(at);
            try {
                // The stream raises the failure where its bytes run out. At 3584 a plain end of
                // input would pass, as the test above shows, so a failed read must not be mistaken
                // for one.
                ReadArchive(std::make_unique<ScriptedReadStream>(Cut(at), 512, failure));
                ADD_FAILURE() << "nothing thrown";
            } catch (const std::exception& thrown) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& original) {
                    // Equal addresses mean that the very exception object held in `failure`
                    // arrived, not a new one with the same type and text.
                    EXPECT_EQ(&thrown, &original) << thrown.what();
                }
            }
        }
    }
}

TEST(TarReaderZstdTest, ZstdFailuresUnderTheArchiveReachTheCaller) {
    const Bytes tar_zst =
        test::MakeTarZst({TarItem::File("a.bin", Text(test::CompressibleBytes(300000, 3)))});
    Bytes damaged = tar_zst;
    // In this sample the flipped bit leaves the blocks decodable and only the content checksum
    // fails; with another size or seed zstd may report something else.
    damaged[damaged.size() / 2] ^= std::byte{0x40};
    ExpectThrows<DecompressionError>([&] { ReadTarZst(damaged); },
                                     "Restored data doesn't match checksum");
    const Bytes cut(tar_zst.begin(), tar_zst.begin() + static_cast<long>(tar_zst.size() / 2));
    ExpectThrows<EndOfStreamError>([&] { ReadTarZst(cut); }, "Premature end of stream");
}

TEST(TarReaderLocaleTest, NamesDoNotDependOnTheLocale) {
    // A ustar name is bytes; libarchive decodes them through the current
    // locale, so under Latin-1 a UTF-8 "é" would come out as "Ã©".
    const std::string name = "r\xC3\xA9sum\xC3\xA9.txt";
    const Bytes tar = test::MakeTar({TarItem::File(name, "x")}, TarFormat::Ustar);

    // The archive is built before the locale changes, so only the reading happens under Latin-1,
    // and this object has to live until the names are read.
    const test::Latin1Locale latin1;
    if (latin1.Missing()) {
        GTEST_SKIP() << *latin1.Missing();
    }
    EXPECT_EQ(Names(ReadTar(tar)), std::vector<std::string>{name});
}

}  // namespace
}  // namespace aw
