#include "updates/platform/FileSystem.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "updates/base/Errors.h"
#include "updates/platform/File.h"
#include "updates/platform/HeldFiles.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"

namespace aw::FileSystem {

namespace {

using WideText::Narrow;
using WideText::Wide;

// What lies at a path, as the system describes it.
struct Status {
    DWORD Attributes = 0;
    // With FILE_ATTRIBUTE_REPARSE_POINT; 0 (a tag that no reparse point
    // carries) when it could not be read.
    DWORD ReparseTag = 0;
    std::int64_t Size = 0;
    FILETIME LastWrite{};

    bool Directory() const noexcept { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // Symbolic links, junctions and every other reparse point that names
    // another entry. Those that stand for their own content (cloud
    // placeholders, deduplicated files) are the files and folders they are.
    // One whose kind cannot be told is taken for a link: it is then deleted
    // itself and never gone through.
    bool Link() const noexcept {
        return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
               (ReparseTag == 0 || IsReparseTagNameSurrogate(ReparseTag));
    }
    // A link whose target this layer reads.
    bool SymbolicLinkOrJunction() const noexcept {
        return Link() &&
               (ReparseTag == IO_REPARSE_TAG_SYMLINK || ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
    }
};

bool IsMissing(DWORD error) noexcept {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY;
}

// A handle on the entry itself (with `own_link`) or on what a link leads to,
// open for its attributes only, which any sharing of others allows.
UniqueHandle OpenEntry(const std::string& path, bool own_link) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (own_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    return UniqueHandle(::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, flags, nullptr));
}

// The reparse tag of the reparse point at `path`, read from the point
// itself; 0 when it cannot be read.
DWORD ReparseTag(const std::string& path) {
    const UniqueHandle point = OpenEntry(path, true);
    FILE_ATTRIBUTE_TAG_INFO information{};
    if (!point || !::GetFileInformationByHandleEx(point.Get(), FileAttributeTagInfo, &information,
                                                  sizeof information)) {
        return 0;
    }
    return information.ReparseTag;
}

std::int64_t Size(DWORD high, DWORD low) noexcept {
    return (static_cast<std::int64_t>(high) << 32) | low;
}

// The entry at `path`, or none when nothing is there. With `follow`, a link
// stands for what it leads to, and a link whose target is missing for
// nothing. A name whose deletion is pending (another program still holds
// the deleted entry) is waited for, within the bound, until it is gone or
// HeldFiles::ThrowBusy's IoError. Other failures (no access to a folder on
// the way) are thrown.
std::optional<Status> StatusOf(const std::string& path, bool follow) {
    const HeldFiles::Entry entry{WidePath(path), path};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const auto read = [&] {
        return ::GetFileAttributesExW(entry.Wide.c_str(), GetFileExInfoStandard, &data) != 0;
    };
    if (!HeldFiles::Retry({&entry, 1}, read, {})) {
        const DWORD error = ::GetLastError();
        if (IsMissing(error)) {
            return std::nullopt;
        }
        HeldFiles::ThrowIfHeld(error, {&entry, 1});
        WindowsError::Throw(error, path);
    }
    Status status{data.dwFileAttributes, 0, Size(data.nFileSizeHigh, data.nFileSizeLow),
                  data.ftLastWriteTime};
    if ((status.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return status;
    }
    status.ReparseTag = ReparseTag(path);
    if (!follow) {
        return status;
    }
    const UniqueHandle target = OpenEntry(path, false);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!target || !::GetFileInformationByHandle(target.Get(), &information)) {
        const DWORD error = ::GetLastError();
        if (IsMissing(error)) {
            return std::nullopt;
        }
        WindowsError::Throw(error, path);
    }
    return Status{information.dwFileAttributes, 0,
                  Size(information.nFileSizeHigh, information.nFileSizeLow),
                  information.ftLastWriteTime};
}

// Runs `action` on `path`; when the system refuses because the entry is
// read-only, clears that attribute and runs it once more. POSIX systems let
// a file be replaced or deleted whatever its own permissions say, and the
// engine relies on that. When that attempt fails too, the entry is still
// there and gets its read-only attribute back.
template <class Action>
bool WithoutReadOnly(const std::wstring& path, Action&& action) {
    if (action()) {
        return true;
    }
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        !::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        ::SetLastError(error);
        return false;
    }
    if (action()) {
        return true;
    }
    const DWORD again = ::GetLastError();
    ::SetFileAttributesW(path.c_str(), attributes);
    ::SetLastError(again);
    return false;
}

// Deletes the entry at `path` with `remove` (DeleteFileW for a file,
// RemoveDirectoryW for a folder or the link to one), waiting while another
// program holds it, until its name is gone; a missing one is fine.
void Delete(const std::string& path, BOOL(WINAPI* remove)(LPCWSTR), bool folder,
            const std::stop_token& cancel) {
    const HeldFiles::Entry entry{WidePath(path), path};
    const auto attempt = [&] {
        return WithoutReadOnly(entry.Wide, [&] { return remove(entry.Wide.c_str()) != 0; });
    };
    if (HeldFiles::Retry({&entry, 1}, attempt, cancel)) {
        HeldFiles::AwaitGone(entry, cancel);
        return;
    }
    const DWORD error = ::GetLastError();
    if (IsMissing(error)) {
        return;
    }
    HeldFiles::ThrowIfHeld(error, {&entry, 1});
    if (folder) {
        WindowsError::Throw(error, path);
    }
    WindowsError::ThrowForPath(error, entry.Wide, path);
}

void RemoveFolderEntry(const std::string& path, const std::stop_token& cancel) {
    Delete(path, &::RemoveDirectoryW, true, cancel);
}

// Entries directly inside `path` whose kind `wanted` accepts.
template <class Wanted>
std::vector<std::string> List(const std::string& path, Wanted&& wanted) {
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW((WidePath(path) + L"\\*").c_str(), FindExInfoBasic, &found,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A root folder has no "." entry: nothing found is an empty folder.
        if (error == ERROR_FILE_NOT_FOUND && DirectoryExists(path)) {
            return names;
        }
        WindowsError::Throw(error, path);
    }
    const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(search, &::FindClose);
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const Status status{found.dwFileAttributes, found.dwReserved0, 0, {}};
        if (wanted(status)) {
            names.push_back(Narrow(name));
        }
    } while (::FindNextFileW(search, &found));
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
        WindowsError::Throw(error, path);
    }
    return names;
}

// The part of a symbolic link's or junction's reparse data that holds its
// target, as the system lays it out (REPARSE_DATA_BUFFER of the driver kit).
struct LinkReparseData {
    ULONG ReparseTag;
    USHORT ReparseDataLength;
    USHORT Reserved;
    USHORT SubstituteNameOffset;
    USHORT SubstituteNameLength;
    USHORT PrintNameOffset;
    USHORT PrintNameLength;
};

// The target text that a link's reparse data holds: its print name, or the
// substitute name without its "\??\" when the print name is empty.
std::wstring LinkTarget(const std::byte* data, DWORD size) {
    LinkReparseData header{};
    std::memcpy(&header, data, sizeof header);
    // A symbolic link has a flags word before its names; a junction has none.
    const std::size_t names =
        sizeof header + (header.ReparseTag == IO_REPARSE_TAG_SYMLINK ? sizeof(ULONG) : 0);
    const auto name = [&](USHORT offset, USHORT length) {
        if (names + offset + length > size) {
            return std::wstring();
        }
        std::wstring text(length / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data + names + offset, length);
        return text;
    };
    std::wstring target = name(header.PrintNameOffset, header.PrintNameLength);
    if (target.empty()) {
        target = name(header.SubstituteNameOffset, header.SubstituteNameLength);
        if (target.starts_with(LR"(\??\)")) {
            target.erase(0, 4);
        }
    }
    return target;
}

std::chrono::system_clock::time_point TimePoint(const FILETIME& time) {
    // FILETIME counts 100 ns from 1601-01-01; the Unix epoch is this many later.
    constexpr std::int64_t kUnixEpoch = 116444736000000000;
    const std::int64_t ticks =
        (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(ticks - kUnixEpoch)));
}

}  // namespace

char Separator() noexcept {
    return '\\';
}

std::string Join(std::string_view base, std::string_view name) {
    std::string joined(base);
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') {
        joined += '\\';
    }
    joined += name;
    return joined;
}

std::string FullPath(std::string_view path) {
    return Narrow(FullWidePath(path));
}

// The system's path rules drop a last segment's trailing dots and spaces and
// take a device name ("nul", "con.txt") for the device. Where they would
// change the name, the verbatim form names the entry.
std::string ListedPath(std::string_view folder, std::string_view name) {
    std::string joined = Join(folder, name);
    if (folder.starts_with(R"(\\?\)")) {
        return joined;
    }
    std::wstring exact = FullWidePath(folder);
    if (!exact.ends_with(L'\\')) {
        exact += L'\\';
    }
    exact += Wide(name);
    if (FullWidePath(joined) == exact) {
        return joined;
    }
    return Narrow(VerbatimWidePath(exact));
}

std::optional<std::string> ResolvedPath(const std::string& path) {
    const UniqueHandle entry = OpenEntry(path, false);
    if (!entry) {
        return std::nullopt;
    }
    std::wstring resolved(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(entry.Get(), resolved.data(),
                                        static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < resolved.size()) {
            resolved.resize(length);
            break;
        }
        resolved.resize(length);
    }
    // The system answers in its long form: "\\?\C:\..." or "\\?\UNC\server\...".
    if (resolved.starts_with(LR"(\\?\UNC\)")) {
        resolved.replace(0, 8, LR"(\\)");
    } else if (resolved.starts_with(LR"(\\?\)")) {
        resolved.erase(0, 4);
    }
    return Narrow(resolved);
}

std::string Parent(std::string_view path) {
    return Narrow(std::filesystem::path(Wide(path)).parent_path().wstring());
}

std::string FileName(std::string_view path) {
    return Narrow(std::filesystem::path(Wide(path)).filename().wstring());
}

bool FileExists(const std::string& path) {
    const auto status = StatusOf(path, true);
    return status && !status->Directory();
}

bool DirectoryExists(const std::string& path) {
    const auto status = StatusOf(path, true);
    return status && status->Directory();
}

bool EntryExists(const std::string& path) {
    return StatusOf(path, false).has_value();
}

std::optional<std::int64_t> FileLength(const std::string& path) {
    const auto status = StatusOf(path, true);
    if (!status || status->Directory()) {
        return std::nullopt;
    }
    return status->Size;
}

// Any reparse point, as File::AppendRefusingLink refuses any.
std::optional<std::int64_t> FileLengthNotFollowing(const std::string& path) {
    const auto status = StatusOf(path, false);
    if (!status || status->Directory() ||
        (status->Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::nullopt;
    }
    return status->Size;
}

std::chrono::system_clock::time_point LastWriteTime(const std::string& path) {
    const auto status = StatusOf(path, true);
    if (!status) {
        WindowsError::Throw(ERROR_FILE_NOT_FOUND, path);
    }
    return TimePoint(status->LastWrite);
}

void CreateDirectories(const std::string& path) {
    if (DirectoryExists(path)) {
        return;
    }
    const std::string parent = Parent(FullPath(path));
    if (!parent.empty() && parent != FullPath(path)) {
        CreateDirectories(parent);
    }
    if (!::CreateDirectoryW(WidePath(path).c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        // Made meanwhile by someone else: what was asked for is there.
        if (error != ERROR_ALREADY_EXISTS || !DirectoryExists(path)) {
            WindowsError::Throw(error, path);
        }
    }
}

void Move(const std::string& from, const std::string& to, bool replace,
          const std::stop_token& cancel) {
    // A folder is not renamed while a file inside it is open.
    const DWORD source_attributes = ::GetFileAttributesW(WidePath(from).c_str());
    const bool folder = source_attributes != INVALID_FILE_ATTRIBUTES &&
                        (source_attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (source_attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    const HeldFiles::Entry entries[] = {{WidePath(to), to}, {WidePath(from), from, folder}};
    const HeldFiles::Entry& target = entries[0];
    const HeldFiles::Entry& source = entries[1];
    // Another program's hold on the source is in the way, and on the target
    // when it is replaced.
    const std::span<const HeldFiles::Entry> touched(entries + (replace ? 0 : 1), entries + 2);
    // Write-through: the rename is on the disk when the call returns.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    const auto move = [&] {
        const auto rename = [&] {
            return ::MoveFileExW(source.Wide.c_str(), target.Wide.c_str(), flags) != 0;
        };
        return replace ? WithoutReadOnly(target.Wide, rename) : rename();
    };
    if (!HeldFiles::Retry(touched, move, cancel)) {
        const DWORD error = ::GetLastError();
        HeldFiles::ThrowIfHeld(error, touched);
        WindowsError::ThrowForPath(error, target.Wide, from + " -> " + to);
    }
}

void RemoveFile(const std::string& path, const std::stop_token& cancel) {
    const auto status = StatusOf(path, false);
    if (!status) {
        return;
    }
    if (status->Directory() && status->Link()) {
        RemoveFolderEntry(path, cancel);
        return;
    }
    Delete(path, &::DeleteFileW, false, cancel);
}

void RemoveEmptyDirectory(const std::string& path) {
    RemoveFolderEntry(path, {});
}

// Each listed name is taken as it is: the system's path rules would trim a
// name's trailing dots and spaces, and another entry would go in its place.
void RemoveTree(const std::string& path, const std::stop_token& cancel) {
    const auto status = StatusOf(path, false);
    if (!status) {
        return;
    }
    if (!status->Directory() || status->Link()) {
        // A link goes itself; what it leads to stays.
        RemoveFile(path, cancel);
        return;
    }
    for (const std::string& name : ListEntries(path)) {
        RemoveTree(ListedPath(path, name), cancel);
    }
    RemoveFolderEntry(path, cancel);
}

std::optional<std::string> ReadLink(const std::string& path) {
    const auto status = StatusOf(path, false);
    if (!status || !status->Link()) {
        return std::nullopt;
    }
    if (!status->SymbolicLinkOrJunction()) {
        return std::string();  // it leads where no release can point
    }
    const UniqueHandle link = OpenEntry(path, true);
    if (!link) {
        WindowsError::ThrowLast(path);
    }
    std::vector<std::byte> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    if (!::DeviceIoControl(link.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                           static_cast<DWORD>(data.size()), &size, nullptr)) {
        WindowsError::ThrowLast(path);
    }
    if (size < sizeof(LinkReparseData)) {
        WindowsError::Throw(ERROR_INVALID_REPARSE_DATA, path);
    }
    return Narrow(LinkTarget(data.data(), size));
}

void CreateSymlink(const std::string& target, const std::string& path) {
    // A link to a folder is made as one; a relative target is looked up from
    // the link's own folder.
    const std::filesystem::path link(Wide(FullPath(path)));
    const std::filesystem::path to(Wide(target));
    const std::string lead_to = Narrow((to.is_absolute() ? to : link.parent_path() / to).wstring());
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (DirectoryExists(lead_to)) {
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    }
    if (!::CreateSymbolicLinkW(WidePath(path).c_str(), Wide(target).c_str(), flags)) {
        WindowsError::ThrowLast(path);
    }
}

// Windows has no executable bits: any file may be started.
void SetExecutable(const std::string& path, bool) {
    if (!StatusOf(path, true)) {
        WindowsError::Throw(ERROR_FILE_NOT_FOUND, path);
    }
}

bool HasExecutableBits() noexcept {
    return false;
}

// The same: any regular file may be started.
bool IsExecutable(const std::string& path) {
    const auto status = StatusOf(path, true);
    return status && !status->Directory();
}

// The change itself reports a refusal: a folder's rights are an access list,
// which the journal's steps meet like any other failure.
bool CanChangeEntries(const std::string&) {
    return true;
}

// There is no mode to change.
bool CanChangeMode(const std::string&) {
    return true;
}

std::vector<std::string> ListDirectories(const std::string& path) {
    return List(path, [](const Status& status) { return status.Directory() && !status.Link(); });
}

std::vector<std::string> ListFiles(const std::string& path) {
    return List(path, [](const Status& status) { return !status.Directory() && !status.Link(); });
}

std::vector<std::string> ListEntries(const std::string& path) {
    return List(path, [](const Status&) { return true; });
}

// A volume mount point is a junction whose target names a volume.
Kind KindOf(const std::string& path) {
    const auto status = StatusOf(path, false);
    if (!status) {
        return Kind::Missing;
    }
    if (status->Link()) {
        const bool volume = status->ReparseTag == IO_REPARSE_TAG_MOUNT_POINT &&
                            ReadLink(path).value_or("").starts_with("Volume{");
        return volume ? Kind::MountPoint : Kind::Link;
    }
    return status->Directory() ? Kind::Folder : Kind::Other;
}

namespace {

// The search of List opens the folder through a link at `path`; it is refused
// before.
void RefuseListingThrough(const std::string& path) {
    const Kind kind = KindOf(path);
    if (kind == Kind::Link || kind == Kind::MountPoint) {
        throw IoError(path + " is a link or a mount point, which is never listed through");
    }
}

}  // namespace

std::vector<std::string> ListDirectoriesNotFollowing(const std::string& path) {
    RefuseListingThrough(path);
    return ListDirectories(path);
}

std::vector<std::string> ListEntriesNotFollowing(const std::string& path) {
    RefuseListingThrough(path);
    return ListEntries(path);
}

// Move writes every rename through to the disk, and NTFS commits the creation
// and deletion of names through its own log; a folder handle cannot be
// flushed. What is left is to fail as the POSIX flush fails for a folder that
// is not there.
void SyncDirectory(const std::string& path) {
    if (!DirectoryExists(path)) {
        WindowsError::Throw(ERROR_PATH_NOT_FOUND, path);
    }
}

// Only an administrator may flush a whole volume. For anyone else the named
// files are flushed one by one, and the folder's renames are on the disk as
// SyncDirectory says.
void SyncFileSystem(const std::string& path, std::span<const std::string> files) {
    const std::wstring full = FullWidePath(path);
    std::wstring volume(MAX_PATH, L'\0');
    if (!::GetVolumePathNameW(full.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        WindowsError::ThrowLast(path);
    }
    volume.resize(volume.find(L'\0'));
    // "C:\" names the folder; "\\.\C:" names the volume itself.
    bool flushed = false;
    if (volume.size() == 3 && volume[1] == L':') {
        const UniqueHandle device(::CreateFileW((LR"(\\.\)" + volume.substr(0, 2)).c_str(),
                                                GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
        flushed = device && ::FlushFileBuffers(device.Get());
    }
    if (!flushed) {
        for (const std::string& file : files) {
            if (StatusOf(file, false)) {
                File::OpenRead(file).Sync();
            }
        }
    }
    SyncDirectory(path);
}

}  // namespace aw::FileSystem
