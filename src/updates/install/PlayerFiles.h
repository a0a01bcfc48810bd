#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "updates/format/FileEntry.h"
#include "updates/format/JournalStep.h"

// The player's own files (saves, mods, settings: whatever no release lists)
// that a change would carry off. A journal sets aside whatever stands where
// its release puts a file, a whole folder included, into a backup that a
// pruning or a rollback deletes; so a change that would set aside a file of
// the player's is refused before anything moves.
namespace aw::PlayerFiles {

// The release paths, in ordinal order, of the files (anything but a real
// folder: a file, a link, a pipe) that the journal `steps` would set aside
// from `folder` and that `installed` (the release the folder holds) does not
// list: at a step's path, at a folder above it that is none, or inside a
// folder that goes aside whole. `next` is the release the steps lead to.
// Paths are compared ignoring case with `fold_case`. Looks at the folder
// without following links, and changes nothing. Throws the file system's
// errors.
std::vector<std::string> InTheWay(const std::string& folder, const std::vector<JournalStep>& steps,
                                  const FileMap& installed, const FileMap& next, bool fold_case);

// Throws UpdateRefusedException "<folder>: release <version> needs the place
// of files of your own: <paths>; move them out of the client folder, then
// <again> again" when InTheWay finds any. <paths> are the first three in
// the platform's separators, joined with ", ", and ", …" after them when
// there are more. `version` is the release of `next`; `again` says what to
// do again ("update", "roll back").
void Refuse(const std::string& folder, const std::vector<JournalStep>& steps,
            const FileMap& installed, const FileMap& next, bool fold_case, std::string_view version,
            std::string_view again);

}  // namespace aw::PlayerFiles
