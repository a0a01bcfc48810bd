/*
 * Fixes the literal relative paths and the platform list that Format yields, so that a change to a
 * path builder fails here before it can move published files.
 */
#include <gtest/gtest.h>

#include "updates/format/Format.h"

namespace aw {
namespace {

TEST(FormatPathsTest, ServerLayout) {
    // Two plus 62 characters make a 64-character digest. Its first two, "ab", also name the
    // object's folder, while a pack lies directly under packs/.
    const std::string digest = "ab" + std::string(62, 'c');
    EXPECT_EQ(Format::ChannelPath("stable"), "channels/stable.json");
    EXPECT_EQ(Format::SignaturePath("stable"), "channels/stable.json.sig");
    EXPECT_EQ(Format::ObjectPath(digest), "objects/ab/" + digest);
    EXPECT_EQ(Format::PackPath(digest), "packs/" + digest);
    EXPECT_EQ(Format::ManifestPath("2024.5.17.1", "win-x64"),
              "releases/2024.5.17.1/win-x64.json.zst");
    EXPECT_EQ(Format::DeltaPath("2024.5.17.1", "win-x64", "2024.5.10.3"),
              "releases/2024.5.17.1/win-x64.from-2024.5.10.3.json.zst");
    EXPECT_EQ(Format::NotesPath("2024.5.17.1"), "releases/2024.5.17.1/notes.md");
    EXPECT_EQ(Format::LauncherPath("1.4.2", "linux-x64"), "launcher/1.4.2/linux-x64.tar.zst");
}

TEST(FormatPathsTest, KnownPlatformsInOrder) {
    // Stops the test on a wrong size, before the indexing below.
    ASSERT_EQ(Format::KnownPlatforms.size(), 2u);
    EXPECT_EQ(Format::KnownPlatforms[0], "win-x64");
    EXPECT_EQ(Format::KnownPlatforms[1], "linux-x64");
}

}  // namespace
}  // namespace aw
