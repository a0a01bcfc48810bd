#include "updates/trust/HashingWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/trust/Sha256.h"

namespace aw {
namespace {

// Keeps what it is given; fails every write once told to.
class InnerStream final : public WritableStream {
public:
    void Write(std::span<const std::byte> data) override {
        if (fail) {
            throw IoError("inner: No space left on device");
        }
        received.insert(received.end(), data.begin(), data.end());
    }
    void Flush() override { ++flushes; }

    Bytes received;
    bool fail = false;
    int flushes = 0;
};

class HashingWriterTest : public ::testing::Test {
protected:
    InnerStream inner_;
    HashingWriter writer_{inner_};
};

TEST_F(HashingWriterTest, CountsAndHashesEveryByteItPassesOn) {
    writer_.Write(AsBytes("abc"));
    writer_.Write(AsBytes("defgh"));
    EXPECT_EQ(writer_.Written(), 8);
    EXPECT_EQ(inner_.received, ToBytes("abcdefgh"));
    EXPECT_EQ(writer_.Hash().FinishHex(), Sha256Hex(AsBytes("abcdefgh")));
}

TEST_F(HashingWriterTest, AnEmptyWriteAddsNothing) {
    writer_.Write(AsBytes("abc"));
    writer_.Write({});
    EXPECT_EQ(writer_.Written(), 3);
    EXPECT_EQ(writer_.Hash().FinishHex(), Sha256Hex(AsBytes("abc")));
}

TEST_F(HashingWriterTest, AFailedInnerWriteIsHashedButNotCounted) {
    writer_.Write(AsBytes("abc"));
    inner_.fail = true;
    try {
        writer_.Write(AsBytes("defgh"));
        FAIL() << "the inner stream's failure was lost";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "inner: No space left on device");
    }
    EXPECT_EQ(writer_.Written(), 3);
    EXPECT_EQ(inner_.received, ToBytes("abc"));
    EXPECT_EQ(writer_.Hash().FinishHex(), Sha256Hex(AsBytes("abcdefgh")));
}

TEST_F(HashingWriterTest, FlushReachesTheInnerStream) {
    writer_.Flush();
    EXPECT_EQ(inner_.flushes, 1);
}

}  // namespace
}  // namespace aw
