#pragma once

#include <string>

#include "updates/format/Journal.h"

// Whether a journal read from a client folder is one the engine could have
// written there: a journal names its folders as full paths, so one planted
// by someone else could otherwise move the client's files out of the folder
// and foreign files in.
namespace aw::JournalFolders {

// Throws InvalidDataError, naming `journal_path`, unless `journal` (as
// Installer::ReadJournal gives it: with its steps and its state's files) is
// one that the engine writes in `folder`:
// - "<journal_path>: \"<kind>\" is not a kind of change this launcher makes"
//   for a kind other than "update", "rollback" and "repair";
// - "<journal_path>: the folder <source or backup> is not one of this client
//   folder's own" unless the folder is, as a full path, the one the engine
//   makes for that kind of change in `folder` (compared ignoring case with
//   `fold_case`), and no symbolic link or junction stands on the way to it
//   from `folder`;
// - "<journal_path>: " followed by PathRules::Check's message for a step's
//   path or a path of the state;
// - "<journal_path>: refused link \"<path>\": <reason>" for a link step whose
//   target PathRules::LinkProblem refuses.
// Reads only what is on the way to the two folders; changes nothing. Throws
// FullPath's errors for a folder that has no full path.
void Require(const std::string& folder, const std::string& journal_path, const Journal& journal,
             bool fold_case);

}  // namespace aw::JournalFolders
