/*
 * Looks from the state folder down to the parts of each staged release and throws at the first
 * link or mount point it meets. Looked does the judging for both public functions, and the rest
 * only decides where to look next. The order is top down: a folder is listed only after it has
 * itself passed, so no listing goes through a link.
 */
#include "updates/install/OwnFolders.h"

#include <initializer_list>

#include "updates/base/Errors.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw::OwnFolders {

namespace {

// RefuseAt's look, returning the kind of what stands at `place` when it is
// no refusal.
FileSystem::Kind Looked(const std::string& place, std::string_view owner, std::string_view whole) {
    const FileSystem::Kind kind = FileSystem::KindOf(place);
    const std::string by(owner);
    const std::string instead(whole);
    if (kind == FileSystem::Kind::Link) {
        throw UpdateRefusedException(place + " is a link, which the " + by +
                                     " never lists, writes or deletes through: replace it with "
                                     "what it leads to, or link the whole " +
                                     instead + " instead");
    }
    if (kind == FileSystem::Kind::MountPoint) {
        throw UpdateRefusedException(place + " is another disk or file system mounted inside the " +
                                     by +
                                     "'s own folder, which it never lists, writes or deletes "
                                     "through: unmount it, or put the whole " +
                                     instead + " on that disk instead");
    }
    // A missing place comes back here as well, so each caller decides what that means for it.
    return kind;
}

// Whether `place` of the client folder is a real folder to look into; throws
// RefuseAt's refusal.
bool IsOwnFolder(const std::string& place) {
    // False means there is nothing to descend into, be it a missing place or a plain file.
    return Looked(place, "installer", "install folder") == FileSystem::Kind::Folder;
}

// The entries directly in `root`, and in each the folders named `inner`.
void RefuseEntries(const std::string& root, std::initializer_list<std::string_view> inner) {
    if (!IsOwnFolder(root)) {
        return;
    }
    for (const std::string& name : FileSystem::ListEntriesNotFollowing(root)) {
        const std::string entry = FileSystem::ListedPath(root, name);
        // A stray file among the entries is passed over; a link or a mount point throws here and
        // ends the walk.
        if (!IsOwnFolder(entry)) {
            continue;
        }
        for (const std::string_view folder : inner) {
            // Called for its throw alone: what lies inside these folders is not looked at, so the
            // answer has no use.
            IsOwnFolder(FileSystem::Join(entry, folder));
        }
    }
}

}  // namespace

void RefuseAt(const std::string& place, std::string_view owner, std::string_view whole) {
    Looked(place, owner, whole);
}

void Refuse(const std::string& client_folder) {
    if (!IsOwnFolder(Installer::StateFolder(client_folder))) {
        return;
    }
    // For a staged release R this looks at the staging root, R, R/files and R/download, in that
    // order for each entry.
    RefuseEntries(Installer::StagingRoot(client_folder), {"files", "download"});
    // The empty list means that a backup is checked itself but nothing inside it is.
    RefuseEntries(Installer::BackupRoot(client_folder), {});
}

}  // namespace aw::OwnFolders
