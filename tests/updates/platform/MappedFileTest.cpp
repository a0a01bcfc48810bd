/*
 * Checks reading and writing files through memory mappings, with contents that are empty, a single
 * byte, and 196612 bytes long. Both directions call Release part of the way and then go on using
 * the same mapping, so releasing must neither end it nor lose bytes. The last test covers which
 * error each kind of unusable path gives.
 */
#include "updates/platform/MappedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/TempDir.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

// Empty, one byte, and more than a few pages with a tail that ends mid-page.
const std::vector<std::string> kContents = {"", "x", std::string(3 * 65536, 'a') + "tail"};

class MappedFileTest : public ::testing::Test {
protected:
    test::TempDir temp_;
};

TEST_F(MappedFileTest, MapsTheWholeFile) {
    const std::string path = temp_ / "old.bin";
    for (const std::string& content : kContents) {
        FileSystem::WriteAllBytes(path, AsBytes(content));
        const MappedFile mapped = MappedFile::OpenRead(path);
        EXPECT_EQ(AsText(mapped.Bytes()), content) << content.size() << " bytes";
        mapped.Release();
        EXPECT_EQ(AsText(mapped.Bytes()), content) << content.size() << " bytes, released";
    }
}

TEST_F(MappedFileTest, WritesThroughTheMappingAndKeepsWhatWasReleased) {
    const std::string path = temp_ / "new.bin";
    for (const std::string& content : kContents) {
        // Whatever stood there is replaced, never written through.
        FileSystem::WriteAllBytes(path, AsBytes(std::string(content.size() + 7, 'o')));
        {
            // The file standing here is seven bytes longer than the new one, so a leftover tail
            // would show in the final comparison.
            const MappedFile made =
                MappedFile::Create(path, static_cast<std::int64_t>(content.size()));
            const std::span<std::byte> bytes = made.WritableBytes();
            ASSERT_EQ(bytes.size(), content.size());
            // A created file starts as zeros; an 'o' here would mean that the old content showed
            // through.
            EXPECT_TRUE(std::ranges::all_of(bytes, [](std::byte b) { return b == std::byte{0}; }));
            // For 196612 bytes the split is at 98306, inside a page, so the second copy writes to
            // a page that was already released. For one byte it is 0, and everything is written
            // after the first release.
            const std::size_t half = content.size() / 2;
            std::ranges::copy(AsBytes(content).first(half), bytes.begin());
            made.Release();
            std::ranges::copy(AsBytes(content).subspan(half),
                              bytes.begin() + static_cast<long>(half));
            made.Release();
        }
        // Read only after the block has destroyed the mapping.
        EXPECT_EQ(test::ReadText(path), content) << content.size() << " bytes";
    }
}

TEST_F(MappedFileTest, MissingFilesAndFoldersAreRefused) {
    EXPECT_THROW(MappedFile::OpenRead(temp_ / "missing.bin"), FileNotFoundError);
    EXPECT_THROW(MappedFile::OpenRead(temp_.Path()), IoError);
    // The parent folder is missing, and Create does not make it.
    EXPECT_THROW(MappedFile::Create(temp_ / "missing/new.bin", 10), FileNotFoundError);
}

}  // namespace
}  // namespace aw
