#include "app/Setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/Headless.h"
#include "app/Resources.h"
#include "support/ExpectThrows.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/launch/FirstRun.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

// The identity and time stamp of a file: equal only when nothing rewrote it.
struct FileStamp {
    ino_t Inode = 0;
    std::int64_t Seconds = 0;
    long Nanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Moves the file's time stamp a day back, so that a rewrite cannot keep it.
void Age(const std::string& path) {
    const timespec day_ago[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), day_ago, 0), 0);
}

class SetupTest : public ::testing::Test {
protected:
    SetupTest() {
        previous_ = Headless::SetOutput([this](std::string_view text) { output_ += text; });
    }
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
    for (const std::string_view text : {"first and more", "first", "firsT", ""}) {
        Age(path);
        const FileStamp before = StampOf(path);
        Write(path, text);
        EXPECT_EQ(test::ReadText(path), text);
        EXPECT_NE(StampOf(path), before) << text;
    }
    EXPECT_FALSE(FileSystem::EntryExists(path + ".new"));
}

TEST_F(SetupTest, WriteIfChangedLeavesTheSameBytesUntouched) {
    const std::string path = dir_ / "icon.png";
    Write(path, std::string("\x89PNG\0data", 9));
    Age(path);
    const FileStamp before = StampOf(path);
    Write(path, std::string("\x89PNG\0data", 9));
    EXPECT_EQ(StampOf(path), before);
    EXPECT_FALSE(FileSystem::EntryExists(path + ".new"));
}

TEST_F(SetupTest, WriteIfChangedOverAFolderFailsAndLeavesIt) {
    FileSystem::CreateDirectories(dir_ / "taken/inside");
    EXPECT_THROW(Write(dir_ / "taken", "text"), IoError);
    EXPECT_TRUE(FileSystem::DirectoryExists(dir_ / "taken/inside"));
}

TEST_F(SetupTest, AMenuEntryIsTheIconAndTheDesktopEntryUnderTheShortcutsFolder) {
    const std::string exe = "/games/aw/ashfenwarden-launcher";
    Setup::MakeShortcuts(exe, "linux-x64", dir_ / "share");

    const std::string icon = dir_ / "share/icons/hicolor/256x256/apps/ashfenwarden.png";
    const std::string entry = dir_ / "share/applications/ashfenwarden.desktop";
    EXPECT_TRUE(
        std::ranges::equal(FileSystem::ReadAllBytes(icon), *Resources::Find("awicon-256.png")));
    EXPECT_EQ(test::ReadText(entry), FirstRun::DesktopEntry(exe, icon));
    EXPECT_EQ(output_, "menu entry: " + entry + "\n");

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
    EXPECT_EQ(StampOf(icon), icon_before);
    EXPECT_EQ(test::ReadText(entry),
              FirstRun::DesktopEntry("/games/moved/ashfenwarden-launcher", icon));
}

TEST_F(SetupTest, ARelativeShortcutsFolderGivesTheEntryAFullIconPath) {
    const std::string relative = "aw-setup-test-" + std::to_string(::getpid());
    Setup::MakeShortcuts("/games/aw/ashfenwarden-launcher", "linux-x64", relative);
    const std::string data = FileSystem::FullPath(relative);
    const std::string text = test::ReadText(data + "/applications/ashfenwarden.desktop");
    FileSystem::RemoveTree(data);
    EXPECT_NE(text.find("\nIcon=" + data + "/icons/hicolor/256x256/apps/ashfenwarden.png\n"),
              std::string::npos)
        << text;
}

TEST_F(SetupTest, APathTheEntryCannotHoldWritesNothing) {
    test::ExpectThrows<InvalidArgumentError>(
        [&] { Setup::MakeShortcuts("/games/a\nb/ashfenwarden-launcher", "linux-x64", dir_ / "s"); },
        "/games/a\nb/ashfenwarden-launcher: a control character in a path");
    EXPECT_FALSE(FileSystem::EntryExists(dir_ / "s"));
    EXPECT_EQ(output_, "");
}

TEST_F(SetupTest, ShellLinksNeedTheWindowsBuild) {
    test::ExpectThrows<InvalidOperationError>(
        [&] { Setup::MakeShortcuts("/games/aw/AshfenWarden.exe", "win-x64", dir_ / "s"); },
        "shell links are made only by the Windows build");
    EXPECT_FALSE(FileSystem::EntryExists(dir_ / "s"));
}

}  // namespace
}  // namespace aw
