/*
 * Checks, on real entries in a temporary folder, how the installer judges a path: Verified accepts
 * just a file whose own content matches its release entry, while Present asks merely whether
 * something is there.
 */
#include <gtest/gtest.h>

#include "support/SymbolicLinks.h"
#include "support/TempDir.h"
#include "updates/base/Bytes.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Sha256.h"

namespace aw {
namespace {

// Size and digest come from the same text, so an entry can describe content that is not on disk. Z
// is a fixed 1, not computed from the content.
FileEntry EntryOf(std::string_view content) {
    FileEntry entry;
    entry.Size = static_cast<std::int64_t>(content.size());
    entry.Sha256 = Sha256Hex(AsBytes(content));
    entry.Z = 1;
    return entry;
}

TEST(InstallerFilesTest, VerifiedNeedsTheSizeAndTheDigest) {
    test::TempDir dir;
    FileSystem::WriteAllBytes(dir / "a", AsBytes("hello"));
    EXPECT_TRUE(Installer::Verified(dir / "a", EntryOf("hello")));
    EXPECT_FALSE(Installer::Verified(dir / "a", EntryOf("hellO"))) << "same length, other content";
    EXPECT_FALSE(Installer::Verified(dir / "a", EntryOf("hello!")));
    EXPECT_FALSE(Installer::Verified(dir / "missing", EntryOf("hello")));
    FileSystem::CreateDirectories(dir / "folder");
    EXPECT_FALSE(Installer::Verified(dir / "folder", EntryOf("")));
    // The target holds matching content, so following the link would wrongly give true.
    FileSystem::CreateSymlink(dir / "a", dir / "link");
    EXPECT_FALSE(Installer::Verified(dir / "link", EntryOf("hello"))) << "a link is never followed";
    FileSystem::CreateSymlink("nowhere", dir / "dangling");
    EXPECT_FALSE(Installer::Verified(dir / "dangling", EntryOf("")));
}

TEST(InstallerFilesTest, PresentCountsDanglingLinksAndFolders) {
    if (!test::SymbolicLinks::Made()) {
        GTEST_SKIP() << test::SymbolicLinks::kNoneMade;
    }
    test::TempDir dir;
    // The target is never created, so a lookup that followed the link would find nothing.
    FileSystem::CreateSymlink("nowhere", dir / "dangling");
    FileSystem::CreateDirectories(dir / "folder");
    EXPECT_TRUE(Installer::Present(dir / "dangling"));
    EXPECT_TRUE(Installer::Present(dir / "folder"));
    EXPECT_FALSE(Installer::Present(dir / "missing"));
}

}  // namespace
}  // namespace aw
