#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ExpectThrows.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "support/Throws.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/WideText.h"

namespace aw {
namespace {

using Names = std::vector<std::string>;

class FileSystemTest : public ::testing::Test {
protected:
    void Write(const std::string& path, std::string_view text) const {
        FileSystem::WriteAllBytes(path, AsBytes(text));
    }

    static void MakeReadOnly(const std::string& path) {
        const std::wstring wide = WideText::Wide(path);
        ASSERT_TRUE(::SetFileAttributesW(
            wide.c_str(), ::GetFileAttributesW(wide.c_str()) | FILE_ATTRIBUTE_READONLY));
    }

    static Names Sorted(Names names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir temp_;
};

// Another program's handle on a file, with the sharing it allows.
class HeldFile {
public:
    HeldFile(const std::string& path, DWORD sharing)
        : handle_(::CreateFileW(WideText::Wide(path).c_str(), GENERIC_READ, sharing, nullptr,
                                OPEN_EXISTING, 0, nullptr)) {}
    ~HeldFile() { ::CloseHandle(handle_); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
    std::string Read() const {
        std::string text(64, '\0');
        DWORD count = 0;
        ::ReadFile(handle_, text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
        text.resize(count);
        return text;
    }

private:
    HANDLE handle_;
};

TEST_F(FileSystemTest, PathsUseTheWindowsSeparatorAndTakeEither) {
    EXPECT_EQ(FileSystem::Separator(), '\\');
    const std::pair<std::pair<std::string, std::string>, std::string> joins[] = {
        {{R"(C:\games)", "client"}, R"(C:\games\client)"},
        {{R"(C:\games\)", "client"}, R"(C:\games\client)"},
        {{"C:/games/", "client"}, "C:/games/client"},
        {{"", "client"}, "client"},
    };
    for (const auto& [parts, joined] : joins) {
        EXPECT_EQ(FileSystem::Join(parts.first, parts.second), joined) << joined;
    }
    EXPECT_EQ(FileSystem::FullPath("C:/games/./client/../client//Bin"), R"(C:\games\client\Bin)");
    EXPECT_EQ(FileSystem::Parent(R"(C:\games\client\Ashfen.exe)"), R"(C:\games\client)");
    EXPECT_EQ(FileSystem::Parent("C:/games/client"), "C:/games");
    EXPECT_EQ(FileSystem::FileName(R"(C:\games/client\Ashfen.exe)"), "Ashfen.exe");
}

TEST_F(FileSystemTest, DurableReplaceWritesWholeAndLeavesNoNewFile) {
    const std::string path = temp_ / "installed.json";
    FileSystem::ReplaceDurably(path, AsBytes("first"));
    FileSystem::ReplaceDurably(path, AsBytes("second"));
    EXPECT_EQ(test::ReadText(path), "second");
    EXPECT_FALSE(FileSystem::EntryExists(path + ".new"));
}

TEST_F(FileSystemTest, AFileThatAnotherHandleReadsCanStillBeReplacedAndMoved) {
    const std::string path = temp_ / "Ashfen.exe";
    Write(path, "old");
    const HeldFile running(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_TRUE(running.Open());

    FileSystem::Move(path, temp_ / "Ashfen.old.exe", false);
    FileSystem::ReplaceDurably(path, AsBytes("new"));
    EXPECT_EQ(test::ReadText(path), "new");
    EXPECT_EQ(test::ReadText(temp_ / "Ashfen.old.exe"), "old");
    EXPECT_EQ(running.Read(), "old");
}

TEST_F(FileSystemTest, AFileHeldWithoutSharingIsAFileInUse) {
    const std::string path = temp_ / "world.pak";
    Write(path, "data");
    const HeldFile held(path, 0);
    ASSERT_TRUE(held.Open());
    EXPECT_TRUE(test::ThrownMessage<IoError>([&] {
                    (void)FileSystem::ReadAllBytes(path);
                }).starts_with(path + ": "));
    EXPECT_TRUE(FileSystem::FileExists(path)) << "its attributes can still be read";
    EXPECT_EQ(FileSystem::FileLength(path), 4);
}

TEST_F(FileSystemTest, LongPathsWork) {
    std::string folder = temp_.Path();
    while (folder.size() < 400) {
        folder = FileSystem::Join(folder, "a-folder-name-of-some-length");
    }
    const std::string file = FileSystem::Join(folder, "file.bin");
    FileSystem::CreateDirectories(folder);
    FileSystem::ReplaceDurably(file, AsBytes("deep"));
    EXPECT_EQ(test::ReadText(file), "deep");
    EXPECT_EQ(FileSystem::FileLength(file), 4);
    EXPECT_EQ(FileSystem::ListFiles(folder), Names{"file.bin"});
    FileSystem::Move(file, file + ".moved", false);
    EXPECT_TRUE(FileSystem::FileExists(file + ".moved"));
    FileSystem::RemoveTree(FileSystem::Join(temp_.Path(), "a-folder-name-of-some-length"));
    EXPECT_EQ(FileSystem::ListEntries(temp_.Path()), Names{});
}

TEST_F(FileSystemTest, NonAsciiNamesKeepTheirBytes) {
    const Names names = {"caf\xC3\xA9.txt", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x8E\xAE.pak"};
    for (const std::string& name : names) {
        Write(temp_ / name, name);
    }
    FileSystem::CreateDirectories(temp_ / "\xC3\xBC/inner");
    EXPECT_EQ(Sorted(FileSystem::ListFiles(temp_.Path())), Sorted(names));
    EXPECT_EQ(FileSystem::ListDirectories(temp_.Path()), Names{"\xC3\xBC"});
    for (const std::string& name : names) {
        EXPECT_EQ(test::ReadText(temp_ / name), name);
    }
}

TEST_F(FileSystemTest, ReadOnlyEntriesAreReplacedAndDeletedLikeAnyOther) {
    FileSystem::CreateDirectories(temp_ / "tree/inner");
    Write(temp_ / "tree/inner/a.txt", "a");
    Write(temp_ / "tree/b.txt", "b");
    Write(temp_ / "single.txt", "s");
    Write(temp_ / "target.txt", "t");
    Write(temp_ / "source.txt", "new");
    for (const char* path :
         {"tree/inner/a.txt", "tree/inner", "tree/b.txt", "single.txt", "target.txt"}) {
        MakeReadOnly(temp_ / path);
    }

    FileSystem::Move(temp_ / "source.txt", temp_ / "target.txt", true);
    EXPECT_EQ(test::ReadText(temp_ / "target.txt"), "new");
    FileSystem::RemoveFile(temp_ / "single.txt");
    FileSystem::RemoveTree(temp_ / "tree");
    EXPECT_EQ(FileSystem::ListEntries(temp_.Path()), Names{"target.txt"});
}

TEST_F(FileSystemTest, FailuresHaveTheirErrorKinds) {
    const std::string missing = temp_ / "missing";
    FileSystem::CreateDirectories(temp_ / "folder");
    Write(temp_ / "taken", "x");

    EXPECT_TRUE(test::ThrownMessage<FileNotFoundError>([&] {
                    (void)File::OpenRead(missing);
                }).starts_with(missing + ": "));
    test::ExpectThrows<IoError>([&] { (void)File::Create(temp_ / "folder"); },
                                temp_ / "folder" + ": Is a directory");
    EXPECT_THROW(FileSystem::Move(temp_ / "taken", temp_ / "folder", true), IoError);
    EXPECT_THROW(FileSystem::Move(temp_ / "missing", temp_ / "other", false), FileNotFoundError);
    Write(temp_ / "other", "y");
    EXPECT_THROW(FileSystem::Move(temp_ / "taken", temp_ / "other", false), IoError);
    EXPECT_EQ(test::ReadText(temp_ / "other"), "y");
    EXPECT_THROW(FileSystem::SyncDirectory(missing), FileNotFoundError);
    EXPECT_NO_THROW(FileSystem::RemoveFile(missing));
    EXPECT_NO_THROW(FileSystem::RemoveTree(missing));
    EXPECT_FALSE(FileSystem::FileLength(missing));
}

TEST_F(FileSystemTest, AFileOpenedForReadingCanBeFlushed) {
    Write(temp_ / "AshfenWarden.exe", "launcher");
    File file = File::OpenRead(temp_ / "AshfenWarden.exe");
    EXPECT_NO_THROW(file.Sync());
    EXPECT_NO_THROW(FileSystem::SyncFileSystem(temp_.Path()));
}

TEST_F(FileSystemTest, ListsTellFoldersFromFiles) {
    FileSystem::CreateDirectories(temp_ / "folder");
    Write(temp_ / "file", "");
    EXPECT_EQ(FileSystem::ListDirectories(temp_.Path()), Names{"folder"});
    EXPECT_EQ(FileSystem::ListFiles(temp_.Path()), Names{"file"});
    EXPECT_EQ(Sorted(FileSystem::ListEntries(temp_.Path())), (Names{"file", "folder"}));
    EXPECT_TRUE(FileSystem::DirectoryExists(temp_ / "folder"));
    EXPECT_FALSE(FileSystem::FileExists(temp_ / "folder"));
    EXPECT_TRUE(FileSystem::DirectoryExists(R"(C:\)"));
    EXPECT_EQ(FileSystem::FileLength(temp_ / "file"), 0);
    const auto age = std::chrono::system_clock::now() - FileSystem::LastWriteTime(temp_ / "file");
    EXPECT_LT(std::chrono::abs(age), std::chrono::hours(1));
}

TEST_F(FileSystemTest, SymbolicLinksAreReadAndDeletedThemselves) {
    FileSystem::CreateDirectories(temp_ / "target");
    Write(temp_ / "target/file", "kept");
    try {
        FileSystem::CreateSymlink("target", temp_ / "folder link");
        FileSystem::CreateSymlink("target/file", temp_ / "file link");
        FileSystem::CreateSymlink("missing", temp_ / "dangling");
    } catch (const Error& error) {
        GTEST_SKIP() << "this system makes no symbolic links here: " << error.what();
    }
    if (!FileSystem::EntryExists(temp_ / "folder link")) {
        // Wine's CreateSymbolicLinkW reports success and makes nothing.
        GTEST_SKIP() << "CreateSymbolicLinkW made no link: links are left to a real Windows";
    }
    EXPECT_EQ(FileSystem::ReadLink(temp_ / "folder link"), "target");
    EXPECT_EQ(FileSystem::ReadLink(temp_ / "file link"), "target/file");
    EXPECT_EQ(FileSystem::ReadLink(temp_ / "target"), std::nullopt);
    EXPECT_TRUE(FileSystem::EntryExists(temp_ / "dangling"));
    EXPECT_FALSE(FileSystem::FileExists(temp_ / "dangling"));
    EXPECT_TRUE(FileSystem::DirectoryExists(temp_ / "folder link"));
    EXPECT_EQ(FileSystem::ListDirectories(temp_.Path()), Names{"target"});

    FileSystem::RemoveTree(temp_ / "folder link");
    FileSystem::RemoveFile(temp_ / "file link");
    FileSystem::RemoveFile(temp_ / "dangling");
    EXPECT_EQ(test::ReadText(temp_ / "target/file"), "kept");
    EXPECT_EQ(FileSystem::ListEntries(temp_.Path()), Names{"target"});
}

TEST_F(FileSystemTest, CreateNewRefusesAnExistingFileThatCreateFreshReplaces) {
    const std::string path = temp_ / "state.json.new";
    Write(path, "old");
    test::ExpectThrows<IoError>([&] { (void)File::CreateNew(path); }, path + " already exists");
    EXPECT_EQ(test::ReadText(path), "old");

    // A read-only one too: the engine replaces files whatever their own rights.
    MakeReadOnly(path);
    File file = File::CreateFresh(path);
    file.Write(AsBytes("new"));
    file.Close();
    EXPECT_EQ(test::ReadText(path), "new");
}

TEST_F(FileSystemTest, ALinkAtTheNameIsNeverWrittenThrough) {
    const std::string theirs = temp_ / "theirs";
    const std::string path = temp_ / "state.json.new";
    Write(theirs, "theirs");
    try {
        FileSystem::CreateSymlink(theirs, path);
    } catch (const Error& error) {
        GTEST_SKIP() << "this system makes no symbolic links here: " << error.what();
    }
    if (!FileSystem::EntryExists(path)) {
        GTEST_SKIP() << "CreateSymbolicLinkW made no link: links are left to a real Windows";
    }
    test::ExpectThrows<IoError>([&] { (void)File::CreateNew(path); }, path + " already exists");
    test::ExpectThrows<IoError>([&] { (void)File::AppendRefusingLink(path); },
                                path + " is a link, which is not followed");
    EXPECT_EQ(FileSystem::FileLengthNotFollowing(path), std::nullopt);
    EXPECT_EQ(test::ReadText(theirs), "theirs");

    File file = File::CreateFresh(path);
    file.Write(AsBytes("ours"));
    file.Close();
    EXPECT_EQ(test::ReadText(theirs), "theirs");
    EXPECT_EQ(FileSystem::ReadLink(path), std::nullopt);
    EXPECT_EQ(test::ReadText(path), "ours");
}

}  // namespace
}  // namespace aw
