/*
 * Carries out a journal's moves, folder changes and links so that each one is walked from a fixed
 * root instead of being trusted as a ready-made full path. The constructor turns the three folders
 * into a root and a path below it; after that nothing changes, so the methods can be called in any
 * order. Each change joins its release path to that place, hands it to ConfinedFolder and gives
 * the result to Pass, which turns a reported obstacle into an exception.
 */
#include "updates/install/JournalMoves.h"

#include <algorithm>

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

// `path` (below `root`) in the platform's separators, joined to `root`.
std::string PlaceText(const std::string& root, std::string path) {
    // `path` is a copy, so the caller's release path keeps its '/' separators.
    std::ranges::replace(path, '/', FileSystem::Separator());
    return FileSystem::Join(root, Unicode::Printable(path));
}

}  // namespace

// The initializer fills folder_place_ before the body runs, and the lambda below depends on that
// when it compares the other two folders with its root.
JournalMoves::JournalMoves(const std::string& folder, const std::string& source,
                           const std::string& backup)
    : folder_(folder), folder_place_{PathRules::Resolver(folder).Prefix(), ""} {
    const auto place = [&](const std::string& inner) {
        const std::string prefix = PathRules::Resolver(inner).Prefix();
        const std::string& root = folder_place_.Root;
        // A folder outside the client folder, or the client folder itself, becomes its own root.
        // The comparison is by exact text, so another spelling in case counts as outside.
        if (prefix.size() <= root.size() || !prefix.starts_with(root)) {
            return Place{prefix, ""};
        }
        // Both prefixes end in a separator, and the extra 1 drops the last one: with root "/g/"
        // and prefix "/g/a/b/", substr(3, 7 - 3 - 1) gives "a/b".
        std::string below = prefix.substr(root.size(), prefix.size() - root.size() - 1);
        std::ranges::replace(below, FileSystem::Separator(), '/');
        return Place{root, below};
    };
    source_ = place(source);
    backup_ = place(backup);
}

void JournalMoves::Move(In from_in, std::string_view from, In to_in, std::string_view to) const {
    Pass(ConfinedFolder::Move(PlaceOf(from_in).Root, PathIn(from_in, from), PlaceOf(to_in).Root,
                              PathIn(to_in, to)));
}

void JournalMoves::CreateFolders(In in, std::string_view path) const {
    const Place& place = PlaceOf(in);
    if (place.Below.empty() && in != In::Folder) {
        // A folder that the caller named outside the client folder: only
        // what lies below it is the journal's to walk.
        FileSystem::CreateDirectories(place.Root);
    }
    // Nothing is left to make when both the folder's own path and `path` are "".
    if (const std::string below = PathIn(in, path); !below.empty()) {
        Pass(ConfinedFolder::CreateFolders(place.Root, below));
    }
}

void JournalMoves::RemoveTree(In in, std::string_view path) const {
    Pass(ConfinedFolder::RemoveTree(PlaceOf(in).Root, PathIn(in, path)));
}

void JournalMoves::RemoveEmptyFolder(In in, std::string_view path) const {
    Pass(ConfinedFolder::RemoveEmptyFolder(PlaceOf(in).Root, PathIn(in, path)));
}

void JournalMoves::MakeLink(const std::string& target, std::string_view path) const {
    Pass(ConfinedFolder::MakeLink(folder_place_.Root, target, path));
}

// Builds the obstacle by hand, so that a link the caller found itself gets the same message as one
// found during a change.
void JournalMoves::RefuseLink(const std::string& path) const {
    Refuse({folder_place_.Root, path, ConfinedFolder::ObstacleKind::Link});
}

const JournalMoves::Place& JournalMoves::PlaceOf(In in) const noexcept {
    return in == In::Source ? source_ : in == In::Backup ? backup_ : folder_place_;
}

// Joins without a stray slash: "a/b" and "x.txt" give "a/b/x.txt", while an empty side gives the
// other side alone.
std::string JournalMoves::PathIn(In in, std::string_view path) const {
    const std::string& below = PlaceOf(in).Below;
    if (below.empty() || path.empty()) {
        return below.empty() ? std::string(path) : below;
    }
    return below + "/" + std::string(path);
}

void JournalMoves::Pass(const std::optional<ConfinedFolder::Obstacle>& obstacle) const {
    if (obstacle) {
        Refuse(*obstacle);
    }
}

void JournalMoves::Refuse(const ConfinedFolder::Obstacle& obstacle) const {
    // The client folder is named as the player gave it.
    const std::string place =
        PlaceText(obstacle.Root == folder_place_.Root ? folder_ : obstacle.Root, obstacle.Path);
    if (obstacle.Kind == ConfinedFolder::ObstacleKind::Link) {
        throw UpdateRefusedException(place +
                                     " is a link, which the installer never changes files "
                                     "through: replace it with what it leads to, or link the "
                                     "whole install folder instead");
    }
    throw UpdateRefusedException(place +
                                 " is the mount point of another file system, which the "
                                 "installer never moves files across: unmount it and put its "
                                 "files back in the client folder, or mount the whole install "
                                 "folder instead");
}

}  // namespace aw
