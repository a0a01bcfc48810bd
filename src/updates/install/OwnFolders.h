#pragma once

#include <string>
#include <string_view>

// The folders that the engine keeps for itself: the client folder's ".aw",
// its staging and backup folders and what they hold, and the launcher's
// ".aw-launcher". The engine lists, writes and deletes in them as in its own,
// so a link or a mount point that someone else put at one of them would lead
// those changes outside (a staging clean-up deleting what the link leads to,
// a rename failing half-way across two file systems). Such a folder is
// refused before anything changes.
namespace aw::OwnFolders {

// Throws UpdateRefusedException when a link or a mount point stands at
// `place` (FileSystem::KindOf): "<place> is a link, which the <owner> never
// lists, writes or deletes through: replace it with what it leads to, or
// link the whole <whole> instead", or "<place> is another disk or file
// system mounted inside the <owner>'s own folder, which it never lists,
// writes or deletes through: unmount it, or put the whole <whole> on that
// disk instead". Nothing or a real folder there is fine. Throws the file
// system's errors.
void RefuseAt(const std::string& place, std::string_view owner, std::string_view whole);

// RefuseAt ("installer", "install folder") for each folder that the engine
// keeps in `client_folder`, the first found: ".aw", its "staging" and
// "backup", every entry directly in those two (the staged releases, the
// backups, repair's and rollback's folders), and the "files" and "download"
// of each staged release. Looks at nothing below a place refused or missing;
// changes nothing.
void Refuse(const std::string& client_folder);

}  // namespace aw::OwnFolders
