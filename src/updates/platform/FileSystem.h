#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "updates/base/Bytes.h"
#include "updates/platform/File.h"

// Files and folders by path. Paths are UTF-8 text. Every failure is one of the
// error kinds of Errors.h with the path in its message; a missing entry is
// FileNotFoundError wherever one is required.
//
// Another program may hold a file open for a moment (a virus scanner, the
// search indexer, a sync tool), and Windows then refuses to move, replace or
// delete it. Where a function here says that it waits for a held entry, it
// tries again within a bound of a few seconds, with growing waits, and then
// throws IoError "<path> is in use: another program holds it open" naming
// that entry; a `cancel` that stops during a wait throws
// OperationCancelledError. POSIX systems hold nothing in the way.
namespace aw::FileSystem {

// How the message of an entry held past the wait ends.
inline constexpr std::string_view kHeldOpen = " is in use: another program holds it open";

// The platform's directory separator.
char Separator() noexcept;

// `base` and `name` joined by the platform's separator (no separator is added
// when `base` is empty or already ends in one).
std::string Join(std::string_view base, std::string_view name);

// The absolute, lexically normal form of `path`, relative to the current
// folder; symbolic links are not resolved.
std::string FullPath(std::string_view path);

// The path of the entry `name` that a listing of `folder` gave, naming
// exactly that entry: Join, except on Windows where the system's path rules
// would change the name (trailing dots and spaces, device names such as
// "nul"): then the full path in its verbatim "\\?\" form.
std::string ListedPath(std::string_view folder, std::string_view name);

// The absolute path of the existing entry at `path` with every symbolic link
// resolved, or none when there is none or it cannot be resolved.
std::optional<std::string> ResolvedPath(const std::string& path);

// The folder part of `path` ("" when it has none).
std::string Parent(std::string_view path);

// The last segment of `path`.
std::string FileName(std::string_view path);

// True when a regular file exists at `path` (following symbolic links).
bool FileExists(const std::string& path);

// True when a folder exists at `path` (following symbolic links).
bool DirectoryExists(const std::string& path);

// True when anything exists at `path`: a file, a folder, or a symbolic link,
// even one whose target is missing.
bool EntryExists(const std::string& path);

// The length of the regular file at `path`, or none when there is none.
std::optional<std::int64_t> FileLength(const std::string& path);

// The length of the regular file at `path` itself, or none when there is
// none: a symbolic link there (on Windows any reparse point) is none, whatever
// it leads to.
std::optional<std::int64_t> FileLengthNotFollowing(const std::string& path);

// When the entry at `path` (following symbolic links) was last written.
std::chrono::system_clock::time_point LastWriteTime(const std::string& path);

// The whole content of the file.
Bytes ReadAllBytes(const std::string& path);

// Creates or replaces the file with `data` (no flush to the disk). Whatever
// file or link was at `path` is deleted first, never written through
// (File::CreateFresh, which waits for a held entry).
void WriteAllBytes(const std::string& path, std::span<const std::byte> data,
                   const std::stop_token& cancel = {});

// Replaces the file so that no reader and no crash ever sees it half-written:
// the bytes go to path + ".new" (made anew with `access` by
// File::CreateFresh, so never through a link planted there), are flushed to
// the disk, the file is renamed over `path` (waiting for a held entry), and
// the folder is flushed. When it fails after making the ".new" file, that
// file is deleted again.
void ReplaceDurably(const std::string& path, std::span<const std::byte> data,
                    FileAccess access = FileAccess::Default);

// Creates the folder and its parents when missing.
void CreateDirectories(const std::string& path);

// Renames `from` to `to`, waiting for a held entry. With `replace` an
// existing `to` is replaced (atomically); without it an existing `to` is an
// IoError.
void Move(const std::string& from, const std::string& to, bool replace,
          const std::stop_token& cancel = {});

// Deletes the file or symbolic link at `path`, waiting for a held entry,
// until its name is gone; a missing one is fine.
void RemoveFile(const std::string& path, const std::stop_token& cancel = {});

// RemoveFile that reports a refusal of the system (IoError or
// AccessDeniedError) by returning false instead of throwing.
bool TryRemoveFile(const std::string& path);

// Deletes the folder (an empty one only), waiting for a held entry; a
// missing one is fine.
void RemoveEmptyDirectory(const std::string& path);

// Deletes whatever is at `path` with all its content, waiting for held
// entries; a missing one is fine. A link at `path` or anywhere inside (on
// Windows every reparse point that names another entry, junctions and volume
// mount points among them) is deleted itself, never followed, and each listed
// name is taken exactly as it is (ListedPath). On POSIX systems each folder
// is opened without following a link and its entries are deleted relative to
// it, so a link put in place of a folder meanwhile is not gone through
// either; a folder on which another file system is mounted (KindOf's
// MountPoint) is never entered or deleted: the removal throws IoError
// "<mount point> is another file system mounted here, which is never deleted"
// for it, after deleting what it could of the rest.
void RemoveTree(const std::string& path, const std::stop_token& cancel = {});

// RemoveTree that reports a refusal of the system (IoError or
// AccessDeniedError) by returning false instead of throwing.
bool TryRemoveTree(const std::string& path);

// What stands at a path, looked at without following a link there.
enum class Kind : std::uint8_t {
    Missing,     // nothing
    Folder,      // a folder of the same file system as the folder that holds it
    Link,        // a symbolic link; on Windows any reparse point that names
                 // another entry, junctions among them
    MountPoint,  // a folder on which another file system, or another part of
                 // one, is mounted; on Windows a volume mount point
    Other,       // a file, or anything else that is no folder
};

// The kind of the entry at `path`, which itself is never followed. Throws the
// file system's errors other than a missing entry.
Kind KindOf(const std::string& path);

// The target text of the symbolic link at `path`, or none when `path` is
// missing or not a symbolic link. On Windows a junction is one too, and any
// other reparse point that names another entry, or whose kind cannot be
// read, is a link with an empty target text.
std::optional<std::string> ReadLink(const std::string& path);

// Creates a symbolic link at `path` whose target text is `target`.
void CreateSymlink(const std::string& target, const std::string& path);

// True when the owner may execute the regular file at `path` (following
// symbolic links); false when there is none.
bool IsExecutable(const std::string& path);

// Whether files here carry executable bits at all. Where they do not
// (Windows) any file may be started, and a release's executable marks ask
// nothing of the files.
bool HasExecutableBits() noexcept;

// Sets or clears the executable bits (for owner, group and others where the
// read bit is set) of the file at `path`.
void SetExecutable(const std::string& path, bool executable);

// Whether the system lets this process add, rename and delete entries in the
// folder at `path` (it asks the system's own access check, which also knows
// read-only file systems and immutable folders). False only for a refusal;
// a folder that is missing, or another failure of the check, gives true and
// is left to the change itself to report.
bool CanChangeEntries(const std::string& path);

// Whether the system lets this process change the mode of the file at
// `path`: it sets the mode the file already has. False only for a refusal,
// as CanChangeEntries.
bool CanChangeMode(const std::string& path);

// Names of the entries directly inside `path`, in the order the system lists
// them. Folders only, or files only (regular files, not links).
std::vector<std::string> ListDirectories(const std::string& path);
std::vector<std::string> ListFiles(const std::string& path);

// Names of every entry directly inside `path`, of any kind.
std::vector<std::string> ListEntries(const std::string& path);

// ListDirectories and ListEntries of a folder that the caller keeps for
// itself, which are never listed through a link or mount point standing at
// `path`: IoError "<path> is a link or a mount point, which is never listed
// through" for one (KindOf's Link and MountPoint).
std::vector<std::string> ListDirectoriesNotFollowing(const std::string& path);
std::vector<std::string> ListEntriesNotFollowing(const std::string& path);

// Flushes the folder's entries (renames, creations, deletions) to the disk.
void SyncDirectory(const std::string& path);

// Flushes every pending write of the file system that holds `path`. Where
// only an administrator may flush a whole volume (Windows), a user's run
// flushes the `files` one by one instead: the data that must reach the disk
// (a missing one is skipped), and the folder's entries.
void SyncFileSystem(const std::string& path, std::span<const std::string> files = {});

}  // namespace aw::FileSystem
