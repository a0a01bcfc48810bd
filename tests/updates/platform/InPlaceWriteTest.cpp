/*
 * Checks an overwrite that goes ahead only when the file already holds exactly as many bytes as
 * the new content, and that leaves the file private to its user.
 */
#include "updates/platform/InPlaceWrite.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/FileModes.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "updates/base/Bytes.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

// Nine bytes, the length the rows are measured against: "old token" has nine, "old token!" ten and
// "old toke" eight.
constexpr std::string_view kNew = "new token";

struct Case {
    const char* name;
    // What stands at the path before the write: a file's content, or none
    // (nothing there) and a folder.
    std::optional<std::string> file;
    bool folder;
    // The expected return value, which also decides whether the new or the old text must be there
    // afterwards.
    bool written;
};

TEST(InPlaceWriteTest, OverwritesOnlyAFileOfTheSameLength) {
    const Case cases[] = {
        {"same length", "old token", false, true}, {"longer", "old token!", false, false},
        {"shorter", "old toke", false, false},     {"empty", "", false, false},
        {"missing", std::nullopt, false, false},   {"folder", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        const test::TempDir temp;
        const std::string path = temp / "token";
        // An empty string is still a value, so the "empty" row makes a file of zero bytes, while
        // "missing" makes nothing.
        if (c.file) {
            FileSystem::WriteAllBytes(path, AsBytes(*c.file));
        }
        if (c.folder) {
            FileSystem::CreateDirectories(path);
        }

        EXPECT_EQ(OverwriteSameLength(path, AsBytes(kNew)), c.written) << c.name;

        if (c.file) {
            EXPECT_EQ(test::ReadText(path), c.written ? std::string(kNew) : *c.file) << c.name;
        } else {
            // A refused write must not create the missing file.
            EXPECT_EQ(FileSystem::EntryExists(path), c.folder) << c.name;
        }
    }
}

TEST(InPlaceWriteTest, TheWrittenFileIsItsUsersAlone) {
    const test::TempDir temp;
    const std::string path = temp / "token";
    FileSystem::WriteAllBytes(path, AsBytes("old token"));
    // Widened first, so that the 0600 below can only come from the overwrite. Where no permission
    // bits are reported, that check is skipped.
    test::FileModes::OpenToAll(path);

    ASSERT_TRUE(OverwriteSameLength(path, AsBytes(kNew)));

    if (const auto bits = test::FileModes::PermissionBits(path)) {
        EXPECT_EQ(*bits, 0600u);
    }
}

}  // namespace
}  // namespace aw
