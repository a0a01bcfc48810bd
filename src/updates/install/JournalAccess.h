#pragma once

#include <string>

#include "updates/format/Journal.h"

// Whether this process may make the changes a journal's steps will make,
// asked before the journal is written.
namespace aw::JournalAccess {

// Throws AccessDeniedError for the first place (in step order) that the
// steps of `journal` would change in `folder` and that the system would
// refuse to this process: a folder whose entries a step moves, makes or
// deletes (in the client folder, the journal's source and its backup
// folder), a file or folder that a step moves, and, with `exec_bits`, a file
// whose executable bit the journal changes:
// - "<path> is marked immutable (chattr +i), which stops any program from
//   moving or changing it, so nothing was changed: clear the mark with
//   chattr -i as root, then try again" for such an entry (FileMarks), and
//   for an append-only one (which may still take new entries) "<path> is
//   marked append-only (chattr +a), which stops any program from moving or
//   deleting it, so nothing was changed: clear the mark with chattr -a as
//   root, then try again";
// - "<path>: this user may not change it, so nothing was changed" where the
//   system's access check refuses.
// A failure that can be foreseen so stops the change before anything moved,
// and the installed release still plays (or, for a journal that was cut
// off, before anything moves again); what cannot be foreseen is left to the
// journal's replay. Throws the file system's errors, and InvalidDataError
// for a path that breaks the path rules.
void Require(const std::string& folder, const Journal& journal, bool exec_bits);

}  // namespace aw::JournalAccess
