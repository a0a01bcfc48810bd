#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Changes of the entries below one folder that stay below it at the moment
// they run. A check made before a change does not make the change safe: a
// player (or another program) may put a link or a mount point in place of a
// folder in between, and a change through it would move, make or delete what
// lies elsewhere. So every change here walks down from the folder one level
// at a time, each level reached relative to the one above it and never
// through a link: POSIX systems open each folder relative to its parent with
// no-follow flags and change the entry relative to its folder's descriptor;
// Windows opens each folder on the way on its own entry (a reparse point is
// opened as itself, not followed) and keeps it open, unshared for deletion,
// until the change is done, so that nobody can swap it meanwhile.
//
// `root` is the folder's path as the caller knows it; links at it and above
// it are followed (a player may link the whole folder). Paths below it are
// '/'-separated names as a listing gives them, never "." or "..". Errors are
// the file system's, naming full paths as FileSystem does.
namespace aw::ConfinedFolder {

enum class ObstacleKind : std::uint8_t {
    Link,        // a symbolic link, or on Windows any reparse point
    MountPoint,  // the root of another mounted file system or volume
};

// A folder on the way that a change does not pass: the root it lies below
// (as the caller gave it), its path below the root, and what it is. The
// change was not made.
struct Obstacle {
    std::string Root;
    std::string Path;
    ObstacleKind Kind;
    bool operator==(const Obstacle&) const = default;
};

// Renames the entry `from` below `from_root` to `to` below `to_root`; an
// existing `to` is not replaced (an IoError). The entry itself may be of any
// kind and moves as it is (a link moves as a link). Every folder on the way
// to either is looked at.
[[nodiscard]] std::optional<Obstacle> Move(const std::string& from_root, std::string_view from,
                                           const std::string& to_root, std::string_view to);

// Creates the folders of `path` that are missing; each folder of `path`,
// `path` itself included, must be a real folder of the root's file system.
[[nodiscard]] std::optional<Obstacle> CreateFolders(const std::string& root, std::string_view path);

// Deletes whatever is at `path` with all its content; a missing one is fine.
// A link met inside is deleted as a link; a mount point met inside is an
// obstacle, left with what was not deleted yet.
[[nodiscard]] std::optional<Obstacle> RemoveTree(const std::string& root, std::string_view path);

// Deletes the empty folder at `path`; a missing one is fine.
[[nodiscard]] std::optional<Obstacle> RemoveEmptyFolder(const std::string& root,
                                                        std::string_view path);

// Creates at `path` a symbolic link whose target text is `target`.
[[nodiscard]] std::optional<Obstacle> MakeLink(const std::string& root, const std::string& target,
                                               std::string_view path);

}  // namespace aw::ConfinedFolder
