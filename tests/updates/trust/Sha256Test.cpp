#include "updates/trust/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "updates/base/Bytes.h"

namespace aw {
namespace {

struct Vector {
    std::string input;
    const char* digest;
};

// FIPS 180-2 examples, including a message that fills more than one block.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
};

TEST(Sha256Test, OneShotGivesTheKnownDigests) {
    for (const Vector& vector : kVectors) {
        EXPECT_EQ(Sha256Hex(AsBytes(vector.input)), vector.digest) << vector.input.size();
    }
}

TEST(Sha256Test, AnySplitOfTheInputGivesTheSameDigest) {
    const std::string input = kVectors[2].input + kVectors[3].input;
    const std::string expected = Sha256Hex(AsBytes(input));
    for (std::size_t split = 0; split <= input.size(); split += 7) {
        Sha256 hash;
        hash.Update(AsBytes(input).first(split));
        hash.Update(AsBytes(input).subspan(split));
        EXPECT_EQ(hash.FinishHex(), expected) << "split at " << split;
    }
}

TEST(Sha256Test, FinishStartsAgainEmpty) {
    Sha256 hash;
    hash.Update(AsBytes("abc"));
    EXPECT_EQ(hash.FinishHex(), kVectors[1].digest);
    EXPECT_EQ(hash.FinishHex(), kVectors[0].digest);
    hash.Update(AsBytes("abc"));
    EXPECT_EQ(hash.FinishHex(), kVectors[1].digest);
}

TEST(Sha256Test, AMovedHashKeepsItsInput) {
    Sha256 first;
    first.Update(AsBytes("ab"));
    Sha256 second = std::move(first);
    second.Update(AsBytes("c"));
    EXPECT_EQ(second.FinishHex(), kVectors[1].digest);
}

}  // namespace
}  // namespace aw
