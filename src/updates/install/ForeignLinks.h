#pragma once

#include <initializer_list>
#include <string>

#include "updates/format/FileEntry.h"

// Links inside a client folder that no release put there: what a player
// leaves behind after moving a big folder or file of the client to another
// disk. The engine would read through such a link (and keep what it finds
// there) while its journal sets the link itself aside, so files listed as
// installed would vanish; and a write through it would change what lies
// outside the client folder.
namespace aw::ForeignLinks {

// Throws UpdateRefusedException "<place> is a link, which the installer never
// changes files through: replace it with what it leads to, or link the whole
// install folder instead" for a link (a symbolic link, and on Windows any
// entry the platform counts as a link, junctions included) that stands at a
// path of one of `releases` or at a folder on the way to one, unless one of
// `releases` has a link entry of its own at that path (compared ignoring case
// with `fold_case`): the journal makes, replaces and sets aside those, and
// looks no further through them. <place> is `folder` as the caller gave it,
// joined with the link's release path in the platform's separators; of
// several links, the first in ordinal order is named. Null entries of
// `releases` are passed over. Only what lies below `folder` counts: `folder`
// itself and the folders above it may be links. Looks at each folder on the
// way once and at each path once, and changes nothing. Throws
// InvalidDataError for a path that breaks the path rules, and the file
// system's errors.
void Refuse(const std::string& folder, std::initializer_list<const FileMap*> releases,
            bool fold_case);

}  // namespace aw::ForeignLinks
