#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updates/platform/ConfinedFolder.h"

namespace aw {

// The changes that one journal's steps make in a client folder, each of which
// stays where it belongs at the moment it runs (ConfinedFolder): a link or a
// mount point that appears on the way after the checks before the journal
// stops the journal there, which leaves it for the next run. The journal's
// source and backup folders are reached from the client folder when they lie
// inside it, as the engine's own do.
class JournalMoves {
public:
    // The three folders of a journal.
    enum class In : std::uint8_t { Folder, Source, Backup };

    // `folder` is the client folder as the caller gave it; `source` and
    // `backup` are the journal's folders. Throws FullPath's errors.
    JournalMoves(const std::string& folder, const std::string& source, const std::string& backup);

    // ConfinedFolder's changes on release paths in the three folders
    // (CreateFolders also takes "" for the folder itself). Each throws the
    // refusal of an obstacle (Pass), and the file system's errors.
    void Move(In from_in, std::string_view from, In to_in, std::string_view to) const;
    void CreateFolders(In in, std::string_view path) const;
    void RemoveTree(In in, std::string_view path) const;
    void RemoveEmptyFolder(In in, std::string_view path) const;
    void MakeLink(const std::string& target, std::string_view path) const;

    // Throws UpdateRefusedException naming the place of `path` (a release
    // path of the client folder) as the client folder joined with it:
    // "<place> is a link, which the installer never changes files through:
    // replace it with what it leads to, or link the whole install folder
    // instead".
    [[noreturn]] void RefuseLink(const std::string& path) const;

private:
    // Where one folder's paths are walked from: a root, and the folder's
    // path below it ("" for the root itself).
    struct Place {
        std::string Root;
        std::string Below;
    };

    const Place& PlaceOf(In in) const noexcept;
    std::string PathIn(In in, std::string_view path) const;
    // Refuse for an obstacle; nothing without one.
    void Pass(const std::optional<ConfinedFolder::Obstacle>& obstacle) const;
    // Throws the refusal of `obstacle`, naming its place: "<place> is a
    // link, …" as RefuseLink, or "<place> is the mount point of another file
    // system, which the installer never moves files across: unmount it and
    // put its files back in the client folder, or mount the whole install
    // folder instead".
    [[noreturn]] void Refuse(const ConfinedFolder::Obstacle& obstacle) const;

    std::string folder_;
    Place folder_place_;
    Place source_;
    Place backup_;
};

}  // namespace aw
