/*
 * Exercises FileSystem and File on a Windows disk: separators, long and odd names, sharing,
 * read-only entries, links, junctions and access lists. Tests work in the fixture's temporary
 * folder and mostly check one FileSystem call with another, turning to Win32 directly for states
 * that need it, such as a junction, an invalid UTF-16 name or a security descriptor. Since Wine or
 * a restricted system may not produce such a state, those tests first confirm it exists and skip
 * otherwise. The link and odd-name deletion tests keep a neighbouring file whose content must
 * survive. The header windows.h comes first because the other system headers use its types.
 */
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/ExpectThrows.h"
#include "support/FileText.h"
#include "support/HeldFile.h"
#include "support/TempDir.h"
#include "support/Throws.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WideText.h"

namespace aw {
namespace {

using Names = std::vector<std::string>;

class FileSystemTest : public ::testing::Test {
protected:
    // Makes no parent folders itself, so tests create them beforehand.
    void Write(const std::string& path, std::string_view text) const {
        FileSystem::WriteAllBytes(path, AsBytes(text));
    }

    // Adds the flag to the attributes already set instead of overwriting them. ASSERT_TRUE needs a
    // void function and leaves only this helper, so the calling test runs on after a failure here.
    static void MakeReadOnly(const std::string& path) {
        const std::wstring wide = WideText::Wide(path);
        ASSERT_TRUE(::SetFileAttributesW(
            wide.c_str(), ::GetFileAttributesW(wide.c_str()) | FILE_ATTRIBUTE_READONLY));
    }

    // Listings are compared sorted, so no test depends on the order in which the file system
    // returns names.
    static Names Sorted(Names names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir temp_;
};

// ntdll.dll is loaded in every Windows process, so the handle is found without loading anything.
// Wine's copy exports this function and the one in Windows does not.
bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Makes the empty folder `path` a junction to the folder `target` (a full
// path); false where the system makes none.
bool MakeJunction(const std::string& target, const std::string& path) {
    // Backup semantics are what let CreateFileW open a folder at all, and the reparse flag opens
    // the entry itself instead of following it.
    const UniqueHandle folder(
        ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder) {
        return false;
    }
    // The mount point layout: tag, length, then the substitute and print
    // names, each with its terminating NUL.
    const std::wstring substitute = LR"(\??\)" + WideText::Wide(target);
    const std::wstring print = WideText::Wide(target);
    // The layout counts bytes, not characters, and these lengths leave out the terminating NUL.
    const auto bytes = [](const std::wstring& text) {
        return static_cast<USHORT>(text.size() * sizeof(wchar_t));
    };
    // In order: substitute offset, substitute length, print offset, print length. The print name
    // starts 2 bytes after the substitute ends, past its NUL. For the target C:\t the substitute
    // has 8 characters, giving 0, 16, 18, 8.
    const USHORT header[4] = {0, bytes(substitute), static_cast<USHORT>(bytes(substitute) + 2),
                              bytes(print)};
    // The first 8 bytes are the tag (4), the length (2) and a reserved field (2); the last 4 are
    // the two NULs. The vector starts zeroed, so the reserved field and the NULs need no writing.
    // With C:\t the size is 8 + 8 + 16 + 8 + 4 = 44.
    std::vector<std::byte> data(8 + sizeof header + bytes(substitute) + bytes(print) + 4);
    const ULONG tag = IO_REPARSE_TAG_MOUNT_POINT;
    // The length field counts only what follows those first 8 bytes, so 36 for a buffer of 44.
    const auto length = static_cast<USHORT>(data.size() - 8);
    std::memcpy(data.data(), &tag, sizeof tag);
    std::memcpy(data.data() + 4, &length, sizeof length);
    std::memcpy(data.data() + 8, header, sizeof header);
    std::memcpy(data.data() + 8 + sizeof header, substitute.c_str(), bytes(substitute));
    std::memcpy(data.data() + 8 + sizeof header + bytes(substitute) + 2, print.c_str(),
                bytes(print));
    // DeviceIoControl requires this pointer when no OVERLAPPED is given, even though no output is
    // asked for.
    DWORD returned = 0;
    return ::DeviceIoControl(folder.Get(), FSCTL_SET_REPARSE_POINT, data.data(),
                             static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
}

TEST_F(FileSystemTest, PathsUseTheWindowsSeparatorAndTakeEither) {
    EXPECT_EQ(FileSystem::Separator(), '\\');
    // Join adds a separator only where the left part does not already end in one of either kind,
    // and leaves slashes as they were given. An empty left part yields the right part alone, with
    // no leading separator.
    const std::pair<std::pair<std::string, std::string>, std::string> joins[] = {
        {{R"(C:\games)", "client"}, R"(C:\games\client)"},
        {{R"(C:\games\)", "client"}, R"(C:\games\client)"},
        {{"C:/games/", "client"}, "C:/games/client"},
        {{"", "client"}, "client"},
    };
    for (const auto& [parts, joined] : joins) {
        EXPECT_EQ(FileSystem::Join(parts.first, parts.second), joined) << joined;
    }
    // FullPath also normalises: "." disappears, ".." takes back the first "client", the doubled
    // slash becomes one, and forward slashes turn into backslashes.
    EXPECT_EQ(FileSystem::FullPath("C:/games/./client/../client//Bin"), R"(C:\games\client\Bin)");
    // Parent and FileName cut at the last separator of either kind and do not rewrite the rest, so
    // a path with forward slashes keeps them.
    EXPECT_EQ(FileSystem::Parent(R"(C:\games\client\Ashfen.exe)"), R"(C:\games\client)");
    EXPECT_EQ(FileSystem::Parent("C:/games/client"), "C:/games");
    EXPECT_EQ(FileSystem::FileName(R"(C:\games/client\Ashfen.exe)"), "Ashfen.exe");
}

TEST_F(FileSystemTest, DurableReplaceWritesWholeAndLeavesNoNewFile) {
    const std::string path = temp_ / "installed.json";
    // The first call meets no file and the second replaces one, so both cases run.
    FileSystem::ReplaceDurably(path, AsBytes("first"));
    FileSystem::ReplaceDurably(path, AsBytes("second"));
    EXPECT_EQ(test::ReadText(path), "second");
    EXPECT_FALSE(FileSystem::EntryExists(path + ".new"));
}

TEST_F(FileSystemTest, AFileThatAnotherHandleReadsCanStillBeReplacedAndMoved) {
    const std::string path = temp_ / "Ashfen.exe";
    Write(path, "old");
    // Sharing for deletion is what lets Windows rename a file that is still open; without it the
    // move below would fail with a sharing violation.
    const test::HeldFile running(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_TRUE(running.Open());

    FileSystem::Move(path, temp_ / "Ashfen.old.exe", false);
    // The move has freed the name, so this creates a separate file. The open handle stays with the
    // moved one, which is why it still reads "old" at the end.
    FileSystem::ReplaceDurably(path, AsBytes("new"));
    EXPECT_EQ(test::ReadText(path), "new");
    EXPECT_EQ(test::ReadText(temp_ / "Ashfen.old.exe"), "old");
    EXPECT_EQ(running.Read(), "old");
}

TEST_F(FileSystemTest, AFileHeldWithoutSharingIsAFileInUse) {
    const std::string path = temp_ / "world.pak";
    Write(path, "data");
    // A share mode of 0 turns away later opens for reading, writing or deleting. An open for
    // attributes alone does not conflict with it, so existence and length remain available while
    // reading the content throws.
    const test::HeldFile held(path, 0);
    ASSERT_TRUE(held.Open());
    EXPECT_TRUE(test::ThrownMessage<IoError>([&] {
                    (void)FileSystem::ReadAllBytes(path);
                }).starts_with(path + ": "));
    EXPECT_TRUE(FileSystem::FileExists(path)) << "its attributes can still be read";
    EXPECT_EQ(FileSystem::FileLength(path), 4);
}

TEST_F(FileSystemTest, LongPathsWork) {
    std::string folder = temp_.Path();
    // Goes well past the 260 characters of MAX_PATH. Each turn adds 29 characters, a separator and
    // a 28-character name, so the loop ends with a length from 400 to 428.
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
    // Removes the topmost added folder, so the recursion itself has to cope with the long paths
    // further down.
    FileSystem::RemoveTree(FileSystem::Join(temp_.Path(), "a-folder-name-of-some-length"));
    EXPECT_EQ(FileSystem::ListEntries(temp_.Path()), Names{});
}

TEST_F(FileSystemTest, NonAsciiNamesKeepTheirBytes) {
    // These cover UTF-8 sequences of two, three and four bytes; the four-byte character becomes a
    // surrogate pair in UTF-16. Each file holds its own name, so a mix-up would show in the
    // content.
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
    // Covers a folder as well as files, both entries to delete and a move target. Windows normally
    // refuses to delete or replace a read-only file, so plain system calls would fail below.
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
    // CreateFileW answers an attempt to write to a folder with a plain access denied; the message
    // expected here says what is really in the way.
    test::ExpectThrows<IoError>([&] { (void)File::Create(temp_ / "folder"); },
                                temp_ / "folder" + ": Is a directory");
    // Permission to replace covers files only: a folder at the target still makes the move fail.
    EXPECT_THROW(FileSystem::Move(temp_ / "taken", temp_ / "folder", true), IoError);
    EXPECT_THROW(FileSystem::Move(temp_ / "missing", temp_ / "other", false), FileNotFoundError);
    Write(temp_ / "other", "y");
    // Without permission to replace, a taken target is an error, and the next line shows that its
    // content was not touched.
    EXPECT_THROW(FileSystem::Move(temp_ / "taken", temp_ / "other", false), IoError);
    EXPECT_EQ(test::ReadText(temp_ / "other"), "y");
    EXPECT_THROW(FileSystem::SyncDirectory(missing), FileNotFoundError);
    // Deleting what is not there counts as done, whereas moving or syncing it throws. A missing
    // file's length is an empty optional, not an error.
    EXPECT_NO_THROW(FileSystem::RemoveFile(missing));
    EXPECT_NO_THROW(FileSystem::RemoveTree(missing));
    EXPECT_FALSE(FileSystem::FileLength(missing));
}

TEST_F(FileSystemTest, AFileOpenedForReadingCanBeFlushed) {
    Write(temp_ / "AshfenWarden.exe", "launcher");
    File file = File::OpenRead(temp_ / "AshfenWarden.exe");
    // FlushFileBuffers asks for a handle with write access, so this would fail if Sync simply
    // passed it a handle opened for reading only.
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
    // A drive root is a folder too, although its path ends in a separator.
    EXPECT_TRUE(FileSystem::DirectoryExists(R"(C:\)"));
    // An empty file gives 0, which differs from the empty optional given for a missing one.
    EXPECT_EQ(FileSystem::FileLength(temp_ / "file"), 0);
    // The absolute value allows for a file time slightly ahead of the clock. An hour is generous,
    // yet still exposes a wrong epoch or unit: Windows file times count 100-nanosecond steps from
    // 1601.
    const auto age = std::chrono::system_clock::now() - FileSystem::LastWriteTime(temp_ / "file");
    EXPECT_LT(std::chrono::abs(age), std::chrono::hours(1));
}

TEST_F(FileSystemTest, SymbolicLinksAreReadAndDeletedThemselves) {
    FileSystem::CreateDirectories(temp_ / "target");
    Write(temp_ / "target/file", "kept");
    // Windows lets a process make symbolic links only with a special privilege or in developer
    // mode, so a refusal here says nothing about the code under test.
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
    // The target comes back as it was given, still relative and with its forward slash. A real
    // folder gives nullopt.
    EXPECT_EQ(FileSystem::ReadLink(temp_ / "folder link"), "target");
    EXPECT_EQ(FileSystem::ReadLink(temp_ / "file link"), "target/file");
    EXPECT_EQ(FileSystem::ReadLink(temp_ / "target"), std::nullopt);
    // EntryExists looks at the link itself, while FileExists and DirectoryExists follow it. So the
    // dangling link exists but is no file, and the folder link counts as a folder, yet
    // ListDirectories leaves it out.
    EXPECT_TRUE(FileSystem::EntryExists(temp_ / "dangling"));
    EXPECT_FALSE(FileSystem::FileExists(temp_ / "dangling"));
    EXPECT_TRUE(FileSystem::DirectoryExists(temp_ / "folder link"));
    EXPECT_EQ(FileSystem::ListDirectories(temp_.Path()), Names{"target"});

    // Even RemoveTree must take only the link; had it gone through, "target/file" would be missing
    // below.
    FileSystem::RemoveTree(temp_ / "folder link");
    FileSystem::RemoveFile(temp_ / "file link");
    FileSystem::RemoveFile(temp_ / "dangling");
    EXPECT_EQ(test::ReadText(temp_ / "target/file"), "kept");
    EXPECT_EQ(FileSystem::ListEntries(temp_.Path()), Names{"target"});
}

TEST_F(FileSystemTest, CreateNewRefusesAnExistingFileThatCreateFreshReplaces) {
    const std::string path = temp_ / "state.json.new";
    Write(path, "old");
    // The refusal must come before anything is truncated, so the old text is read back afterwards.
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
    // CreateNew treats the link as a taken name, although it leads to an ordinary file that could
    // be opened.
    test::ExpectThrows<IoError>([&] { (void)File::CreateNew(path); }, path + " already exists");
    test::ExpectThrows<IoError>([&] { (void)File::AppendRefusingLink(path); },
                                path + " is a link, which is not followed");
    // Following the link would give 6, the length of "theirs".
    EXPECT_EQ(FileSystem::FileLengthNotFollowing(path), std::nullopt);
    EXPECT_EQ(test::ReadText(theirs), "theirs");

    // CreateFresh removes the link and puts a real file at the name. Afterwards ReadLink finds no
    // link, and the file it led to keeps its text.
    File file = File::CreateFresh(path);
    file.Write(AsBytes("ours"));
    file.Close();
    EXPECT_EQ(test::ReadText(theirs), "theirs");
    EXPECT_EQ(FileSystem::ReadLink(path), std::nullopt);
    EXPECT_EQ(test::ReadText(path), "ours");
}

TEST_F(FileSystemTest, ListedNamesNameExactlyTheirEntries) {
    // Names that the system's path rules would change, beside plain ones.
    const Names names = {"x ", "x.", "x", "nul", "con.txt", "plain.txt", "caf\xC3\xA9"};
    // Win32 drops a trailing space or dot, so "x " and "x." would both become "x", while "nul" and
    // "con.txt" are names reserved for devices. Each file holds its own name, so two that fell
    // together would show in the content.
    for (const std::string& name : names) {
        Write(FileSystem::ListedPath(temp_.Path(), name), name);
    }
    EXPECT_EQ(Sorted(FileSystem::ListFiles(temp_.Path())), Sorted(names));
    for (const std::string& name : names) {
        EXPECT_EQ(test::ReadText(FileSystem::ListedPath(temp_.Path(), name)), name) << name;
    }
    // Paths in messages stay as the launcher joins them wherever they can.
    EXPECT_EQ(FileSystem::ListedPath(temp_.Path(), "plain.txt"),
              FileSystem::Join(temp_.Path(), "plain.txt"));
    // For a plain name nothing is rewritten, so even the forward slashes stay.
    EXPECT_EQ(FileSystem::ListedPath("C:/games/", "x"), "C:/games/x");
}

// Windows allows a name with an unpaired surrogate. Read as a replacement
// character, it would name another file, which a deletion would then take.
TEST_F(FileSystemTest, ANameThatIsNoValidUtf16StaysInvalidAndNamesNoOtherFile) {
    const std::string other = FileSystem::Join(temp_.Path(), "a\uFFFDz");
    Write(other, "another file");
    // Built as wide text and opened through Win32 directly, because a high surrogate with no low
    // one after it has no valid UTF-8 form. The escape ends before "z", which is no hex digit.
    const std::wstring odd = WideText::Wide(FileSystem::FullPath(temp_.Path())) + L"\\a\xD800z";
    const UniqueHandle made(::CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!made) {
        GTEST_SKIP() << "this file system takes no name that is no valid UTF-16 (error "
                     << ::GetLastError() << ")";
    }
    const Names names = FileSystem::ListFiles(temp_.Path());
    const auto invalid = std::ranges::find_if(
        names, [](const std::string& name) { return !Unicode::IsValid(name); });
    // Two entries with one of them invalid show that the file system kept the names apart; only
    // then do the checks below mean anything.
    if (names.size() != 2 || invalid == names.end()) {
        GTEST_SKIP() << "this file system keeps such a name as another one (Wine keeps names "
                        "as UTF-8)";
    }

    // The surrogate appears as the three bytes its bits would fill: D800 splits into 1101, 100000
    // and 000000, giving ED, A0, 80. Strict UTF-8 forbids that sequence, so Unicode::IsValid
    // rejects the name.
    EXPECT_EQ(*invalid, "a\xED\xA0\x80z");
    // The deletion has to fail outright instead of picking a nearby name. Both files are then
    // checked, the odd one through Win32 with its exact name.
    EXPECT_THROW(FileSystem::RemoveFile(FileSystem::ListedPath(temp_.Path(), *invalid)),
                 InvalidDataError);
    EXPECT_EQ(test::ReadText(other), "another file");
    EXPECT_NE(::GetFileAttributesW(odd.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileSystemTest, RemovingAFolderWhoseNameEndsInASpaceLeavesTheOneWithout) {
    const std::string parent = temp_ / "parent";
    const std::string real = FileSystem::Join(parent, "x");
    FileSystem::CreateDirectories(real);
    Write(FileSystem::Join(real, "important.dat"), "kept");
    // Run twice: first the spaced folder is removed by its own path, later it must be found and
    // removed while walking its parent.
    const auto make_spaced = [&] {
        const std::string spaced = FileSystem::ListedPath(parent, "x ");
        FileSystem::CreateDirectories(spaced);
        Write(FileSystem::Join(spaced, "other.dat"), "spaced");
        return spaced;
    };
    const std::string spaced = make_spaced();
    // An ASSERT, because if the two names had fallen together, the removal below would be aimed at
    // the real folder.
    ASSERT_EQ(Sorted(FileSystem::ListDirectories(parent)), (Names{"x", "x "}));

    // Under the usual path rules this would name "x" and take important.dat with it.
    FileSystem::RemoveTree(spaced);
    EXPECT_EQ(FileSystem::ListDirectories(parent), Names{"x"});
    EXPECT_EQ(FileSystem::ListEntries(real), Names{"important.dat"});
    EXPECT_EQ(test::ReadText(FileSystem::Join(real, "important.dat")), "kept");

    // Now the walk meets both "x" and "x " and has to delete each under its own name, or the
    // parent would not be empty enough to go.
    make_spaced();
    FileSystem::RemoveTree(parent);
    EXPECT_FALSE(FileSystem::EntryExists(parent));
}

TEST_F(FileSystemTest, AJunctionIsALinkThatGoesItself) {
    const std::string target = temp_ / "target";
    const std::string junction = temp_ / "parent/junction";
    FileSystem::CreateDirectories(target);
    Write(FileSystem::Join(target, "sentinel"), "kept");
    // The junction starts as an ordinary empty folder, which MakeJunction then converts in place.
    FileSystem::CreateDirectories(junction);
    if (!MakeJunction(FileSystem::FullPath(target), junction)) {
        GTEST_SKIP() << "this system makes no junctions (Wine refuses FSCTL_SET_REPARSE_POINT): "
                        "junctions are left to a real Windows";
    }
    EXPECT_EQ(FileSystem::ReadLink(junction), FileSystem::FullPath(target));
    // Like a symbolic link, a junction is not listed as a folder, although DirectoryExists follows
    // it and says yes.
    EXPECT_EQ(FileSystem::ListDirectories(temp_ / "parent"), Names{});
    EXPECT_TRUE(FileSystem::DirectoryExists(junction)) << "it leads to a folder";

    FileSystem::RemoveTree(temp_ / "parent");
    EXPECT_FALSE(FileSystem::EntryExists(temp_ / "parent"));
    EXPECT_EQ(test::ReadText(FileSystem::Join(target, "sentinel")), "kept");
}

// The access list of the file at `path`: one "<sid> <mask>" per entry, in
// ordinal order, and whether it is protected from what its folder passes on.
struct AccessList {
    std::vector<std::string> Allowed;
    bool Protected = false;
};

AccessList ReadAccessList(const std::string& path) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result = ::GetNamedSecurityInfoW(WideText::Wide(path).c_str(), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                                 nullptr, &descriptor);
    // An EXPECT, since ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS));
    // The list points into the descriptor's memory, so freeing the descriptor frees both, and that
    // must wait until the entries have been read.
    const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> owner(descriptor, &::LocalFree);
    AccessList access;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.Protected = (control & SE_DACL_PROTECTED) != 0;
    // A null list, which in Windows means full access for everyone, leaves Allowed empty and so
    // cannot match an expected set of entries.
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        void* entry = nullptr;
        ::GetAce(list, i, &entry);
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // Another entry type has its own layout or meaning, so it is recorded as fixed text that
        // makes the comparison fail instead of being passed over.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            access.Allowed.push_back("not an allowing entry");
            continue;
        }
        // The SID has variable length and lies inside the entry starting at SidStart, so the
        // address of that field serves as the SID pointer. The converted string is a separate
        // allocation, freed on each turn.
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        wchar_t* sid = nullptr;
        ::ConvertSidToStringSidW(&allowed->SidStart, &sid);
        // The mask is written in decimal to match std::to_string in the test: full access for the
        // system account reads "S-1-5-18 2032127".
        access.Allowed.push_back(WideText::Narrow(sid) + " " + std::to_string(allowed->Mask));
        ::LocalFree(sid);
    }
    std::ranges::sort(access.Allowed);
    return access;
}

// Reads the account this process runs as from its token, in the same text form that ReadAccessList
// uses.
std::string ProcessUser() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    const UniqueHandle owner(token);
    // TOKEN_USER points to a SID stored in this same buffer, so the buffer must live until the
    // conversion is done. A SID takes at most 68 bytes, so 256 hold both.
    std::vector<std::byte> user(256);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
    wchar_t* sid = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid);
    const std::string text = WideText::Narrow(sid);
    ::LocalFree(sid);
    return text;
}

TEST_F(FileSystemTest, AnOwnerOnlyFileLetsInTheUserAndTheSystemAlone) {
    const std::string made = temp_ / "launch";
    FileSystem::ReplaceDurably(made, AsBytes("token"), FileAccess::OwnerOnly);
    // The second case starts from a file that already has the access its folder passed on, which
    // the owner-only Create must replace.
    const std::string emptied = temp_ / "existing";
    Write(emptied, "everyone's");
    File::Create(emptied, FileAccess::OwnerOnly).Close();

    const std::string full = std::to_string(FILE_ALL_ACCESS);
    // S-1-5-18 is the well-known SID of the local system account. Comparing the whole list also
    // catches an extra entry, not just a missing one.
    const std::vector<std::string> expected =
        Sorted({ProcessUser() + " " + full, "S-1-5-18 " + full});
    const AccessList made_access = ReadAccessList(made);
    EXPECT_EQ(made_access.Allowed, expected);
    // The new file's entries are compared before this point, so that check counts under Wine too.
    if (UnderWine()) {
        // An existing file gets its list through SetSecurityInfo, which under
        // Wine adds the entries the folder passes on even to a protected list.
        GTEST_SKIP() << "Wine keeps no protection from the folder's access list, and its "
                        "SetSecurityInfo adds the folder's entries to a protected list: an "
                        "existing file's list and both protections are left to a real Windows";
    }
    const AccessList emptied_access = ReadAccessList(emptied);
    EXPECT_EQ(emptied_access.Allowed, expected);
    // Matching entries alone would not show this: the flag is what keeps the folder's inheritable
    // entries from being added later.
    EXPECT_TRUE(made_access.Protected);
    EXPECT_TRUE(emptied_access.Protected);
}

}  // namespace
}  // namespace aw
