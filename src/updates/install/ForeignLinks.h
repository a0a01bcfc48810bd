#pragma once

#include <initializer_list>
#include <string>

#include "updates/format/FileEntry.h"

namespace aw {
class FolderScan;
}

// Links inside a client folder that no release put there, and folders of it
// where another disk or file system is mounted: what a player leaves behind
// after moving a big folder or file of the client elsewhere. The engine
// would read through such a link (and keep what it finds there) while its
// journal sets the link itself aside, so files listed as installed would
// vanish; a write through it would change what lies outside the client
// folder; and no move of the journal crosses into another file system, so an
// update would stop half-way.
namespace aw::ForeignLinks {

// Throws UpdateRefusedException for the first foreign place (FolderScan) on
// the way to a path of `releases`, in ordinal order of the release paths:
// for a link (a symbolic link, and on Windows any entry the platform counts
// as a link, junctions included) "<place> is a link, which the installer
// never changes files through: replace it with what it leads to, or link
// the whole install folder instead"; for a place where another file system
// is mounted "<place> is on another disk or file system than the install
// folder, which the installer cannot move files across: move its content
// into the install folder and remove the mount point, or put the whole
// install folder on that disk instead". A link entry of one of `releases`
// (compared ignoring case with `fold_case`) is the journal's own to make,
// replace and set aside. <place> is `folder` as the caller gave it, joined
// with the release path in the platform's separators. Null entries of
// `releases` are passed over. Only what lies below `folder` counts: `folder`
// itself and the folders above it may be links or mount points. Looks at
// each place once and changes nothing. Throws InvalidDataError for a path
// that breaks the path rules, and the file system's errors.
void Refuse(const std::string& folder, std::initializer_list<const FileMap*> releases,
            bool fold_case);

// Refuse for a scan already made of `folder`.
void Refuse(const std::string& folder, const FolderScan& scan);

}  // namespace aw::ForeignLinks
