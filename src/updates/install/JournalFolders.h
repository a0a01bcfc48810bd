#pragma once

#include <string>

#include "updates/format/Journal.h"

// Whether a journal read from a client folder is one the engine could have
// written there: a journal names its folders as full paths, so one planted
// by someone else could otherwise move the client's files out of the folder
// and foreign files in.
namespace aw::JournalFolders {

// The folders in which a journal's steps take the new files and leave what
// they displace: the engine's own ones for its kind, in the client folder
// where it stands now.
struct Folders {
    std::string Source;
    std::string Backup;
};

// Gives the folders of `journal` (as Installer::ReadJournal gives it: with
// its steps and its state's files) in `folder`, or throws InvalidDataError,
// naming `journal_path`, unless the journal is one that the engine writes in
// `folder`, at its place now or at a former one (a player may move or rename
// the install folder while a change is cut off):
// - "<journal_path>: \"<kind>\" is not a kind of change this launcher makes"
//   for a kind other than "update", "rollback" and "repair";
// - "<journal_path>: the folder <source or backup> is not one of this client
//   folder's own, so nothing was changed: move this journal out of the
//   folder, then repair the client's files" unless both folders are, as full
//   paths, the ones the engine makes for that kind of change in one client
//   folder (compared ignoring case with `fold_case`);
// - "<journal_path>: the folder <own folder> is reached through a link, which
//   the installer never changes files through, so nothing was changed:
//   replace the link with the folder it leads to" when a symbolic link or
//   junction stands on the way to one of the own folders from `folder` (or,
//   in the same place, to the journal's spelling of it);
// - "<journal_path>: " followed by PathRules::Check's message for a step's
//   path or a path of the state;
// - "<journal_path>: refused link \"<path>\": <reason>" for a link step whose
//   target PathRules::LinkProblem refuses.
// Reads only what is on the way to the two folders; changes nothing. Throws
// FullPath's errors for a folder that has no full path.
Folders Require(const std::string& folder, const std::string& journal_path, const Journal& journal,
                bool fold_case);

}  // namespace aw::JournalFolders
