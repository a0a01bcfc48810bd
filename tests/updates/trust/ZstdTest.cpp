/*
 * Checks the zstd code in its three forms against data that is mostly compressed on the spot: a
 * stream that decodes as it is read, a decoder that returns at most a given number of bytes, and
 * patches that rebuild a new file from an old one. Test streams deliver the input in chosen pieces
 * or fail at a chosen point. The forms differ in how they report a fault: the stream throws
 * DecompressionError for wrong bytes and EndOfStreamError for a cut, while ApplyPatch turns both
 * into InvalidDataError with a "zstd: " prefix.
 */
#include "updates/trust/Zstd.h"

#include <gtest/gtest.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "support/ExpectThrows.h"
#include "support/ReadAll.h"
#include "support/SampleData.h"
#include "support/ScriptedReadStream.h"
#include "support/ZstdEncode.h"
#include "updates/base/Errors.h"
#include "updates/base/Streams.h"

namespace aw {
namespace {

using test::ExpectThrows;
using test::ScriptedReadStream;
namespace ZstdEncode = test::ZstdEncode;

Bytes Concat(std::initializer_list<std::span<const std::byte>> parts) {
    Bytes out;
    for (const auto part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes ByteValues(std::initializer_list<unsigned char> values) {
    Bytes out;
    for (const unsigned char value : values) {
        out.push_back(static_cast<std::byte>(value));
    }
    return out;
}

// A frame of "abc" in one raw block whose header declares a window by its
// window descriptor byte (exponent in the high five bits, eighths in the low
// three) and no content size.
Bytes FrameWithWindow(unsigned char window_descriptor) {
    // With the window byte 0xA8 the exponent is 21 and the window 2^(10 + 21) bytes, or 2 GiB.
    // 0xA9 adds one eighth, 2^28 bytes, and 0xB0 has exponent 22, which is 4 GiB.
    return ByteValues(
        {0x28, 0xB5, 0x2F, 0xFD, 0x00, window_descriptor, 0x19, 0x00, 0x00, 'a', 'b', 'c'});
}

// A skippable frame carrying `payload`, which decoders pass over.
Bytes SkippableFrame(std::string_view payload) {
    // Only the lowest of the four length bytes is filled in, so a payload may have at most 255
    // bytes; 256 would be declared as 0.
    const auto size = static_cast<unsigned char>(payload.size());
    return Concat({ByteValues({0x50, 0x2A, 0x4D, 0x18, size, 0, 0, 0}), AsBytes(payload)});
}

// The stream form over `input` handed out in pieces of `piece` bytes, read to
// the end with reads of `read_size` bytes.
Bytes Decode(Bytes input, std::size_t piece = SIZE_MAX, std::size_t read_size = 65536) {
    const auto stream =
        Zstd::Decompress(std::make_unique<ScriptedReadStream>(std::move(input), piece));
    return test::ReadAll(*stream, read_size);
}

TEST(ZstdStreamTest, DecodesFramesOneAfterAnother) {
    const Bytes first = test::CompressibleBytes(20000, 1);
    const Bytes second = test::CompressibleBytes(3, 2);
    // Input without any frame, or with only a skippable one, is a valid stream of no bytes, not a
    // cut one.
    const struct {
        const char* name;
        Bytes input;
        Bytes expected;
    } cases[] = {
        {"empty input", {}, {}},
        {"one frame", ZstdEncode::Compress(first), first},
        {"frame of nothing", ZstdEncode::Compress({}), {}},
        {"two frames", Concat({ZstdEncode::Compress(first), ZstdEncode::Compress(second)}),
         Concat({first, second})},
        {"skippable frames around a frame",
         Concat({SkippableFrame("note"), ZstdEncode::Compress(second), SkippableFrame("")}),
         second},
        {"only a skippable frame", SkippableFrame("note"), {}},
        {"a 2 GiB window declared in the header", FrameWithWindow(0xA8), ToBytes("abc")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Decode(test.input), test.expected);
    }
}

TEST(ZstdStreamTest, AnySizeOfInputPieceAndReadGivesTheSameBytes) {
    const Bytes first = test::CompressibleBytes(20000, 3);
    const Bytes second = test::CompressibleBytes(4096, 4);
    // Without a checksum zstd ends the frame in the very call that fills a
    // read of exactly the frame's size.
    Bytes unchecked(ZSTD_compressBound(second.size()));
    const std::size_t unchecked_size =
        ZSTD_compress(unchecked.data(), unchecked.size(), second.data(), second.size(), 3);
    ASSERT_FALSE(ZSTD_isError(unchecked_size));
    unchecked.resize(unchecked_size);
    const struct {
        Bytes input;
        Bytes expected;
    } inputs[] = {
        {Concat({ZstdEncode::Compress(first), ZstdEncode::Compress(second)}),
         Concat({first, second})},
        {unchecked, second},
    };
    for (const auto& [input, expected] : inputs) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, SIZE_MAX}) {
            // 4096 is exactly the size of the second content and 20000 that of the first, so
            // frames end right at the end of a read; 2^20 is more than both together. Pieces of
            // one byte split the frame headers too.
            for (const std::size_t read_size : {1, 3, 4096, 20000, 1 << 20}) {
                SCOPED_TRACE("piece " + std::to_string(piece) + ", read " +
                             std::to_string(read_size));
                EXPECT_EQ(Decode(input, piece, read_size), expected);
            }
        }
    }
}

TEST(ZstdStreamTest, AFrameWithA2GiBWindowFromAStreamingCompressorDecodes) {
    const Bytes content = test::CompressibleBytes(100000, 5);
    // A streaming compressor does not know the total when it writes the header, so the window
    // stays at 2^31 though there are only 100000 bytes of content.
    const Bytes frame = ZstdEncode::CompressStreamed(content, 31);
    // The fixture must really declare 2^31: no single-segment flag, and
    // window descriptor exponent 21 (log 31) without eighths.
    ASSERT_EQ(std::to_integer<int>(frame[4]) & 0x20, 0);
    ASSERT_EQ(std::to_integer<int>(frame[5]), 0xA8);
    EXPECT_EQ(Decode(frame), content);
}

TEST(ZstdStreamTest, BadInputFailsWithZstdsTextOrAsCutShort) {
    const Bytes frame = ZstdEncode::Compress(test::CompressibleBytes(5000, 6));
    Bytes bad_checksum = frame;
    // The checksum closes the frame, so changing its last byte leaves the content decodable and
    // only the comparison fails.
    bad_checksum.back() ^= std::byte{1};
    // One byte of the checksum is missing: the content is all there, yet the frame must still
    // count as cut short.
    const Bytes cut(frame.begin(), frame.end() - 1);
    const struct {
        const char* name;
        Bytes input;
        bool cut_short;
        std::string_view message;
    } cases[] = {
        {"not zstd", ToBytes("this is no zstd frame"), false, "Unknown frame descriptor"},
        {"garbage after a frame", Concat({frame, ToBytes("tail")}), false,
         "Unknown frame descriptor"},
        {"window above 2 GiB", FrameWithWindow(0xA9), false,
         "Frame requires too much memory for decoding"},
        {"window of 4 GiB", FrameWithWindow(0xB0), false,
         "Frame requires too much memory for decoding"},
        {"wrong checksum", bad_checksum, false, "Restored data doesn't match checksum"},
        {"frame cut short", cut, true, "Premature end of stream"},
        {"second frame cut after its magic number",
         Concat({frame, ByteValues({0x28, 0xB5, 0x2F, 0xFD})}), true, "Premature end of stream"},
        {"header only", ByteValues({0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x50}), true,
         "Premature end of stream"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Input that ends inside a frame must be told apart from bytes that are wrong, even when a
        // whole frame came before the cut.
        if (test.cut_short) {
            ExpectThrows<EndOfStreamError>([&] { Decode(test.input); }, test.message);
        } else {
            ExpectThrows<DecompressionError>([&] { Decode(test.input); }, test.message);
        }
    }
}

// libzstd judges an empty block in one way when a whole frame that declares
// its content size reaches it at once, and in another when it decodes block
// by block. The engine passes on what the library does; no way yields a
// byte, and the fuzz target leaves such frames out of its comparison.
TEST(ZstdStreamTest, EmptyBlocksAreJudgedByHowTheFrameArrives) {
    const std::string_view corrupt = "Data corruption detected";
    const struct {
        const char* name;
        Bytes frame;
        std::string_view in_pieces;  // the error, or empty for no bytes
        std::string_view at_once;
    } cases[] = {
        // Content size 0 in four bytes, then a last compressed block of no bytes.
        {"empty compressed block",
         ByteValues({0x28, 0xB5, 0x2F, 0xFD, 0xA0, 0, 0, 0, 0, 0x05, 0, 0}), "", corrupt},
        // Content size 17, then a last raw block of no bytes.
        {"content size left unchecked",
         ByteValues({0x28, 0xB5, 0x2F, 0xFD, 0xA0, 17, 0, 0, 0, 0x01, 0, 0}), "", corrupt},
        // Content size 0, then a last RLE block of no bytes.
        {"empty RLE block", ByteValues({0x28, 0xB5, 0x2F, 0xFD, 0xA0, 0, 0, 0, 0, 0x03, 0, 0, 5}),
         corrupt, ""},
    };
    const auto expect = [](std::string_view error, auto decode) {
        if (error.empty()) {
            EXPECT_EQ(decode(), Bytes{});
        } else {
            ExpectThrows<DecompressionError>(decode, error);
        }
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Pieces of three bytes keep the frame from being complete in one call, so it is decoded
        // block by block; the next line hands it over whole.
        expect(test.in_pieces, [&] { return Decode(test.frame, 3, 3); });
        expect(test.at_once, [&] { return Decode(test.frame); });
    }
}

TEST(ZstdStreamTest, AReadReturnsWhatIsDecodedBeforeAskingForMoreInput) {
    const Bytes content = test::CompressibleBytes(1000, 7);
    const auto stalled = std::make_exception_ptr(IoError("the connection stalled"));
    const auto stream = Zstd::Decompress(
        std::make_unique<ScriptedReadStream>(ZstdEncode::Compress(content), SIZE_MAX, stalled));
    Bytes buffer(65536);
    // The buffer has room for far more than the 1000 bytes, and filling it would need another read
    // of the input, which throws. The read has to return the short count first and leave the error
    // for the next call.
    ASSERT_EQ(stream->Read(buffer), content.size());
    EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin()));
    // The input's own error comes through as itself.
    ExpectThrows<IoError>([&] { stream->Read(buffer); }, "the connection stalled");
}

TEST(ZstdStreamTest, ReleasingTheStreamReleasesItsInput) {
    struct Watched final : ReadableStream {
        explicit Watched(bool& released) : released_(released) {}
        ~Watched() override { released_ = true; }
        std::size_t Read(std::span<std::byte>) override { return 0; }
        bool& released_;
    };
    // Declared before the stream, because the destructor of the input writes to it.
    bool released = false;
    auto stream = Zstd::Decompress(std::make_unique<Watched>(released));
    EXPECT_FALSE(released);
    stream.reset();
    EXPECT_TRUE(released);
}

TEST(ZstdBoundedTest, HoldsAtMostMaxBytes) {
    const struct {
        std::size_t content;
        std::int64_t max;
    } cases[] = {
        {0, 0},         {10, 10},         {10, 9},         {65536, 65536},
        {65537, 65536}, {100000, 100000}, {100000, 99999},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.content) + " bytes, max " + std::to_string(test.max));
        const Bytes content = test::CompressibleBytes(test.content, 8);
        const Bytes frame = ZstdEncode::Compress(content);
        if (static_cast<std::int64_t>(test.content) <= test.max) {
            const Bytes result = Zstd::Decompress(frame, test.max);
            EXPECT_EQ(result, content);
            // The buffer itself must stay within the limit, not just the data. For 100000 bytes,
            // doubling from 65536 would reserve 131072 and break this.
            EXPECT_LE(static_cast<std::int64_t>(result.capacity()), test.max);
        } else {
            ExpectThrows<InvalidDataError>(
                [&] { Zstd::Decompress(frame, test.max); },
                "decompresses to more than " + std::to_string(test.max) + " bytes");
        }
    }
}

TEST(ZstdBoundedTest, PassesTheStreamErrorsOn) {
    const Bytes frame = ZstdEncode::Compress(test::CompressibleBytes(5000, 9));
    ExpectThrows<DecompressionError>([] { Zstd::Decompress(ToBytes("not zstd"), 100); },
                                     "Unknown frame descriptor");
    // The limit of 100000 is well above the 5000 bytes of content, so the cut is reported and not
    // the limit.
    ExpectThrows<EndOfStreamError>(
        [&] { Zstd::Decompress(std::span(frame).first(frame.size() / 2), 100000); },
        "Premature end of stream");
}

class ZstdPatchTest : public ::testing::Test {
protected:
    // Changes 26 single bytes, at 1000, 8919 and so on up to 198975, then puts 3000 new bytes in
    // at 50000, which makes 203000. All that follows the insertion is shifted, so a patch has to
    // find old data at other offsets. The old data must have at least 50000 bytes.
    static Bytes Edited(const Bytes& old_data) {
        Bytes edited = old_data;
        for (std::size_t at = 1000; at < edited.size(); at += 7919) {
            edited[at] ^= std::byte{0x5A};
        }
        const Bytes inserted = test::CompressibleBytes(3000, 11);
        edited.insert(edited.begin() + 50000, inserted.begin(), inserted.end());
        return edited;
    }

    // Members are initialized in the order of their declaration, and the later ones are computed
    // from those above, so this order has to stay.
    const Bytes old_ = test::CompressibleBytes(200000, 10);
    const Bytes new_ = Edited(old_);
    const Bytes patch_ = ZstdEncode::Patch(old_, new_);
    const std::int64_t size_ = static_cast<std::int64_t>(new_.size());
};

TEST_F(ZstdPatchTest, RebuildsTheNewFileFromTheOldOne) {
    ASSERT_LT(patch_.size(), 20000u) << "the patch must really use the old file";
    EXPECT_EQ(Zstd::ApplyPatch(old_, patch_, size_), new_);
}

TEST_F(ZstdPatchTest, AnEmptyOldFileIsNoPrefix) {
    EXPECT_EQ(Zstd::ApplyPatch({}, ZstdEncode::Patch({}, new_), size_), new_);
}

TEST_F(ZstdPatchTest, TheResultMustHaveExactlyTheGivenSize) {
    // One byte less makes zstd run out of room; one byte more lets it finish, and the count
    // afterwards shows the difference.
    ExpectThrows<InvalidDataError>([&] { Zstd::ApplyPatch(old_, patch_, size_ - 1); },
                                   "zstd: Destination buffer is too small");
    ExpectThrows<InvalidDataError>([&] { Zstd::ApplyPatch(old_, patch_, size_ + 1); },
                                   "the patch produced " + std::to_string(size_) +
                                       " bytes instead of " + std::to_string(size_ + 1));
}

TEST_F(ZstdPatchTest, ImpossibleSizesAreRefusedBeforeDecoding) {
    // 2147483648 is 2^31. Negative sizes get the same "too big" text. The patch is garbage on
    // purpose: if it were decoded first, the message would be about the frame.
    const std::int64_t sizes[] = {2147483648, -1, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()};
    for (const std::int64_t size : sizes) {
        ExpectThrows<InvalidDataError>(
            [&] { Zstd::ApplyPatch(old_, ToBytes("garbage"), size); },
            "a patch result of " + std::to_string(size) + " bytes is too big");
    }
}

TEST_F(ZstdPatchTest, ZstdFailuresAreInvalidData) {
    ExpectThrows<InvalidDataError>(
        [&] { Zstd::ApplyPatch(old_, ToBytes("this is no zstd frame at all"), size_); },
        "zstd: Unknown frame descriptor");
    // A cut patch shows up here as zstd's complaint about the source size, not as the
    // EndOfStreamError that the stream form gives.
    ExpectThrows<InvalidDataError>(
        [&] { Zstd::ApplyPatch(old_, std::span(patch_).first(patch_.size() - 5), size_); },
        "zstd: Src size is incorrect");
}

TEST_F(ZstdPatchTest, APatchAgainstAnotherOldFileFailsOrGivesOtherBytes) {
    const Bytes other_old = test::CompressibleBytes(200000, 12);
    try {
        // Either outcome will do, as long as the right file never comes out: the patch refers to
        // bytes that differ in the other old file. A failure must start with "zstd: ", which rfind
        // from position 0 checks.
        EXPECT_NE(Zstd::ApplyPatch(other_old, patch_, size_), new_);
    } catch (const InvalidDataError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("zstd: ", 0), 0u) << error.what();
    }
}

// ApplyPatchTo into a buffer of `size` bytes, from `patch`; the result, or
// the kind and message of what it threw.
std::string PatchedInto(const Bytes& old_data, std::span<const std::byte> patch, std::size_t size,
                        Bytes& result) {
    // The result has its final size before the call, since ApplyPatchTo fills the buffer it is
    // given and does not grow it.
    result.assign(size, std::byte{0});
    MemoryReadStream input(patch);
    std::size_t last = 0;
    try {
        Zstd::ApplyPatchTo(old_data, input, result, [&](std::size_t done) {
            // Progress may repeat a value but must not go back or pass the buffer's size. The
            // logic_error comes out below as "other: ", which no case expects.
            if (done < last || done > size) {
                throw std::logic_error("progress went from " + std::to_string(last) + " to " +
                                       std::to_string(done));
            }
            last = done;
        });
    } catch (const std::exception& error) {
        // typeid compares the exact type, where a catch clause would also accept derived classes,
        // so the outcome names precisely what was thrown.
        return std::string(typeid(error) == typeid(InvalidDataError)     ? "InvalidData: "
                           : typeid(error) == typeid(DecompressionError) ? "Decompression: "
                           : typeid(error) == typeid(EndOfStreamError)   ? "EndOfStream: "
                                                                         : "other: ") +
               error.what();
    }
    // Success also requires that the last report reached the full size; an empty string means that
    // both held.
    return last == size ? "" : "progress ended at " + std::to_string(last);
}

TEST_F(ZstdPatchTest, ApplyPatchToWritesTheResultIntoAnExactBuffer) {
    const std::size_t size = new_.size();
    const auto cut = std::span(patch_).first(patch_.size() - 5);
    // The same faults come out differently than with ApplyPatch: a short buffer, cut input and
    // wrong bytes keep the stream's error kinds and have no "zstd: " prefix. Only a result that
    // falls short of the buffer is InvalidDataError with the same text in both.
    const struct {
        const char* Name;
        std::span<const std::byte> Patch;
        std::size_t Size;
        std::string Outcome;  // "" for the new file
    } cases[] = {
        {"exact", patch_, size, ""},
        {"one byte short", patch_, size - 1, "Decompression: Destination buffer is too small"},
        {"one byte long", patch_, size + 1,
         "InvalidData: the patch produced " + std::to_string(size) + " bytes instead of " +
             std::to_string(size + 1)},
        {"cut", cut, size, "EndOfStream: Premature end of stream"},
        {"no zstd", AsBytes("this is no zstd frame at all"), size,
         "Decompression: Unknown frame descriptor"},
    };
    for (const auto& test : cases) {
        Bytes result;
        EXPECT_EQ(PatchedInto(old_, test.Patch, test.Size, result), test.Outcome) << test.Name;
        if (test.Outcome.empty()) {
            EXPECT_EQ(result, new_) << test.Name;
        }
    }
}

TEST(ZstdCheckTest, OnlyErrorCodesThrow) {
    EXPECT_NO_THROW(Zstd::Check(0));
    EXPECT_NO_THROW(Zstd::Check(123456));
    // zstd returns an error in a size_t as the negated code, which lands at the very top of the
    // range; 0 and 123456 are ordinary results.
    const auto code = [](ZSTD_ErrorCode error) { return static_cast<std::size_t>(0) - error; };
    ExpectThrows<InvalidDataError>([&] { Zstd::Check(code(ZSTD_error_dstSize_tooSmall)); },
                                   "zstd: Destination buffer is too small");
    ExpectThrows<InvalidDataError>([&] { Zstd::Check(code(ZSTD_error_dictionary_wrong)); },
                                   "zstd: Dictionary mismatch");
}

}  // namespace
}  // namespace aw
