/*
 * Runs Setup::WriteIfChanged and the linux-x64 side of Setup::MakeShortcuts on real files and
 * reads back what they leave on the disk. The fixture collects what is printed in output_, so that
 * a test can compare it with the files made. Whether a file was rewritten is told from its stamp,
 * which needs a fixed order: age the file, take the stamp, act, then take the stamp again.
 */
#include "app/Setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Headless.h"
#include "app/Resources.h"
#include "support/ExpectThrows.h"
#include "support/FileIdentity.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/base/Hex.h"
#include "updates/base/LineEnd.h"
#include "updates/launch/FirstRun.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/SecureRandom.h"

namespace aw {
namespace {

// The identity and time stamp of a file: equal only when nothing rewrote it.
struct FileStamp {
    std::uint64_t Identity = 0;
    std::filesystem::file_time_type Written;

    bool operator==(const FileStamp&) const = default;
};

// A missing file is first reported with its path; the throwing form of last_write_time then ends
// the test, so no made-up stamp is compared.
FileStamp StampOf(const std::string& path) {
    EXPECT_TRUE(FileSystem::FileExists(path)) << path;
    return {test::FileIdentity(path), std::filesystem::last_write_time(path)};
}

// Moves the file's time stamp a day back, so that a rewrite cannot keep it.
void Age(const std::string& path) {
    // Two writes in quick succession can get the same time where the file system's clock is
    // coarse; a day's distance rules that out.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(24));
}

class SetupTest : public ::testing::Test {
protected:
    SetupTest() {
        previous_ = Headless::SetOutput([this](std::string_view text) { output_ += text; });
    }
    // The handler holds `this` and appends to output_, so it is taken out here, before the members
    // are destroyed.
    ~SetupTest() override { Headless::SetOutput(previous_); }

    void Write(const std::string& path, std::string_view text) {
        MemoryReadStream content(AsBytes(text));
        Setup::WriteIfChanged(path, content);
    }

    test::TempDir dir_;
    std::string output_;
    Headless::Output previous_;
};

TEST_F(SetupTest, WriteIfChangedWritesANewOrChangedFileWhole) {
    const std::string path = dir_ / "entry.desktop";
    Write(path, "first");
    EXPECT_EQ(test::ReadText(path), "first");
    // Each text is written over the one before it: "first" grows, shrinks back to its own
    // beginning, changes one letter at the same length, and ends empty. A comparison by length
    // alone would miss "firsT".
    for (const std::string_view text : {"first and more", "first", "firsT", ""}) {
        Age(path);
        const FileStamp before = StampOf(path);
        Write(path, text);
        EXPECT_EQ(test::ReadText(path), text);
        EXPECT_NE(StampOf(path), before) << text;
    }
    // No file with the added ".new" may stay beside the finished one.
    EXPECT_FALSE(FileSystem::EntryExists(path + ".new"));
}

TEST_F(SetupTest, WriteIfChangedLeavesTheSameBytesUntouched) {
    const std::string path = dir_ / "icon.png";
    // The length is given because the text holds a zero byte: 4 bytes, the zero and "data" make 9.
    // Without it the string would end after "PNG".
    Write(path, std::string("\x89PNG\0data", 9));
    Age(path);
    const FileStamp before = StampOf(path);
    Write(path, std::string("\x89PNG\0data", 9));
    EXPECT_EQ(StampOf(path), before);
    EXPECT_FALSE(FileSystem::EntryExists(path + ".new"));
}

TEST_F(SetupTest, WriteIfChangedOverAFolderFailsAndLeavesIt) {
    // The inner folder shows that the taken one kept its content, not merely its name.
    FileSystem::CreateDirectories(dir_ / "taken/inside");
    EXPECT_THROW(Write(dir_ / "taken", "text"), IoError);
    EXPECT_TRUE(FileSystem::DirectoryExists(dir_ / "taken/inside"));
}

TEST_F(SetupTest, AMenuEntryIsTheIconAndTheDesktopEntryUnderTheShortcutsFolder) {
    const std::string exe = "/games/aw/ashfenwarden-launcher";
    Setup::MakeShortcuts(exe, "linux-x64", dir_ / "share");

    const std::string icon =
        FileSystem::FullPath(dir_ / "share/icons/hicolor/256x256/apps/ashfenwarden.png");
    const std::string entry =
        FileSystem::FullPath(dir_ / "share/applications/ashfenwarden.desktop");
    EXPECT_TRUE(
        std::ranges::equal(FileSystem::ReadAllBytes(icon), *Resources::Find("awicon-256.png")));
    EXPECT_EQ(test::ReadText(entry), FirstRun::DesktopEntry(exe, icon));
    // One line is printed for the whole call; the icon is not announced.
    EXPECT_EQ(output_, "menu entry: " + entry + std::string(LineEnd()));

    // A second start renews nothing that is still as it was.
    Age(icon);
    Age(entry);
    const FileStamp icon_before = StampOf(icon);
    const FileStamp entry_before = StampOf(entry);
    Setup::MakeShortcuts(exe, "linux-x64", dir_ / "share");
    EXPECT_EQ(StampOf(icon), icon_before);
    EXPECT_EQ(StampOf(entry), entry_before);

    // A launcher that moved gets its entry rewritten.
    Setup::MakeShortcuts("/games/moved/ashfenwarden-launcher", "linux-x64", dir_ / "share");
    // The icon's path and bytes do not depend on the launcher's place, so its old stamp still
    // holds.
    EXPECT_EQ(StampOf(icon), icon_before);
    EXPECT_EQ(test::ReadText(entry),
              FirstRun::DesktopEntry("/games/moved/ashfenwarden-launcher", icon));
}

TEST_F(SetupTest, ARelativeShortcutsFolderGivesTheEntryAFullIconPath) {
    // The path is relative to the current folder, outside dir_, so twelve random hex digits keep
    // it from meeting an existing one.
    const std::string relative = "aw-setup-test-" + LowerHex(RandomBytes(6));
    Setup::MakeShortcuts("/games/aw/ashfenwarden-launcher", "linux-x64", relative);
    const std::string data = FileSystem::FullPath(relative);
    const std::string text = test::ReadText(data + "/applications/ashfenwarden.desktop");
    // Removed before the comparison, so that a mismatch leaves no folder behind; dir_ does not
    // clean this one up.
    FileSystem::RemoveTree(data);
    const std::string icon =
        FileSystem::FullPath(relative + "/icons/hicolor/256x256/apps/ashfenwarden.png");
    EXPECT_EQ(text, FirstRun::DesktopEntry("/games/aw/ashfenwarden-launcher", icon));
}

TEST_F(SetupTest, APathTheEntryCannotHoldWritesNothing) {
    test::ExpectThrows<InvalidArgumentError>(
        [&] { Setup::MakeShortcuts("/games/a\nb/ashfenwarden-launcher", "linux-x64", dir_ / "s"); },
        "/games/a\nb/ashfenwarden-launcher: a control character in a path");
    // The path has to be refused before the first folder or the icon is made.
    EXPECT_FALSE(FileSystem::EntryExists(dir_ / "s"));
    EXPECT_EQ(output_, "");
}

}  // namespace
}  // namespace aw
