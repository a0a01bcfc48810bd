#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace aw {

// What an entry is, looked at itself: a link is never followed.
enum class EntryKind : std::uint8_t {
    Missing,  // nothing of that name
    File,     // a regular file
    Folder,   // a real folder
    Link,     // a symbolic link; on Windows every reparse point that names
              // another entry (junctions among them) or whose kind cannot be read
    Other,    // a device, a FIFO, a socket
};

struct EntryStatus {
    EntryKind Kind = EntryKind::Missing;
    std::int64_t Size = 0;  // the length of a File; 0 for every other kind
    // The entry is where another file system (a second disk, a bind mount,
    // a subvolume, on Windows a volume mount point) is mounted, or a folder
    // that lies on another one than the folder that the walk was opened at:
    // no rename moves an entry between it and the rest of that folder.
    bool OtherFileSystem = false;
};

// One folder of a walk down a tree, held open so that each entry is looked
// at relative to it: the path to the folder is resolved once, not once per
// entry, and nothing on the way is followed after the first folder.
class FolderEntries {
public:
    // Opens the folder at `path`, following links on the way and at it (the
    // walk's own start may be a link). A path where no folder is gives a
    // folder with no entries. Throws the file system's other errors with
    // the path in the message.
    static FolderEntries Open(const std::string& path);

    FolderEntries(FolderEntries&& other) noexcept
        : path_(std::move(other.path_)),
          native_(std::exchange(other.native_, kNone)),
          start_(other.start_) {}
    FolderEntries& operator=(FolderEntries&&) = delete;
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;
    ~FolderEntries();

    // The entry `name` (one path segment) directly inside this folder. A
    // missing entry, or a folder that is gone, gives Missing; other failures
    // are thrown with the entry's path in the message.
    EntryStatus Look(std::string_view name) const;

    // The folder `name` directly inside, which Look found a Folder, opened
    // without following a link that may have replaced it since: anything
    // else found there now gives a folder with no entries. The walk's start
    // stays the one that OtherFileSystem is judged against. Throws as Open.
    FolderEntries Enter(std::string_view name) const;

    // The folder's path: the start's as given, joined with the names entered.
    const std::string& Path() const noexcept { return path_; }

private:
    static constexpr std::intptr_t kNone = -1;

    FolderEntries(std::string path, std::intptr_t native, std::uint64_t start) noexcept
        : path_(std::move(path)), native_(native), start_(start) {}

    std::string path_;
    // The platform's hold on the folder (a descriptor of it on POSIX
    // systems, unused on Windows, which looks up entries by path), or kNone
    // where no folder is.
    std::intptr_t native_;
    // What identifies the file system of the walk's start (its device
    // number, or its volume's serial number).
    std::uint64_t start_;
};

}  // namespace aw
