/*
 * Checks two wrappers around a stream: one reads ahead on its own thread into a limited number of
 * chunks, the other ends reading when a token stops. The scripted inner stream gives data in
 * pieces of a set size and then, if asked, an error. Reading ahead must not change the order of
 * bytes and error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "support/ExpectThrows.h"
#include "support/ReadAll.h"
#include "support/SampleData.h"
#include "support/ScriptedReadStream.h"
#include "updates/base/Errors.h"
#include "updates/base/ReadAheadStream.h"

namespace aw {
namespace {

TEST(ReadAheadStreamTest, GivesTheInnerBytesInOrderWhateverThePieces) {
    const Bytes data = test::RandomBytes(100000);
    struct Case {
        std::size_t InnerPiece, ChunkSize, Chunks, ReadSize;
    };
    // The cases cover pieces smaller and larger than a chunk, reads of one byte, reads far larger
    // than a chunk, and a single chunk with no second one to fill meanwhile.
    for (const Case& c : {Case{SIZE_MAX, 4096, 2, 4096}, Case{333, 1000, 3, 1},
                          Case{10000, 777, 1, 65536}, Case{1, 64, 4, 100}}) {
        ReadAheadStream stream(std::make_unique<test::ScriptedReadStream>(data, c.InnerPiece),
                               c.ChunkSize, c.Chunks);
        EXPECT_EQ(test::ReadAll(stream, c.ReadSize), data)
            << c.InnerPiece << " " << c.ChunkSize << " " << c.Chunks << " " << c.ReadSize;
        EXPECT_EQ(stream.Read(std::span<std::byte>()), 0u);
    }
}

TEST(ReadAheadStreamTest, TheInnerErrorComesAfterTheBytesBeforeItAndStays) {
    const Bytes data = test::RandomBytes(5000);
    // The error arises on the reading thread, ahead of the consumer. With chunks of 512 the 5000
    // bytes fill nine and leave 392 for a tenth, which must still be delivered before the error.
    ReadAheadStream stream(
        std::make_unique<test::ScriptedReadStream>(
            data, 1000, std::make_exception_ptr(EndOfStreamError("Premature end of stream"))),
        512, 2);
    Bytes got(5000);
    std::size_t filled = 0;
    while (filled < got.size()) {
        filled += stream.Read(std::span(got).subspan(filled));
    }
    EXPECT_EQ(got, data);
    Bytes more(10);
    test::ExpectThrows<EndOfStreamError>([&] { stream.Read(more); }, "Premature end of stream");
    test::ExpectThrows<EndOfStreamError>([&] { stream.Read(more); }, "Premature end of stream");
}

TEST(ReadAheadStreamTest, GoesAwayWhileItsThreadWaitsForRoom) {
    // Two chunks of 100 bytes hold far less than the 100000 on offer, so after a read of ten bytes
    // the thread runs out of room and waits.
    auto stream = std::make_unique<ReadAheadStream>(
        std::make_unique<test::ScriptedReadStream>(test::RandomBytes(100000)), 100, 2);
    Bytes first(10);
    EXPECT_EQ(stream->Read(first), 10u);
    stream.reset();  // ends without a hang: the thread stops waiting
}

TEST(CancellableStreamTest, ReadsUntilTheTokenStops) {
    std::stop_source cancel;
    CancellableStream stream(std::make_unique<test::ScriptedReadStream>(test::RandomBytes(100)),
                             cancel.get_token());
    Bytes buffer(10);
    EXPECT_EQ(stream.Read(buffer), 10u);
    // 90 bytes are still unread, but the stopped token counts first.
    cancel.request_stop();
    test::ExpectThrows<OperationCancelledError>([&] { stream.Read(buffer); },
                                                "the operation was cancelled");
}

}  // namespace
}  // namespace aw
