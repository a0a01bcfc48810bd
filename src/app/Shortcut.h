#pragma once

#include <string>

// Windows shell links, through the shell's COM objects. Only the Windows
// build has them.
namespace aw::Shortcut {

// Writes the shell link file `link` (replacing one that is there) that starts
// `target` in target's folder, with the description "Keeps the Ashfen Warden
// client up to date and starts it" and target's first icon. Throws
// AccessDeniedError for an access-denied HRESULT, IoError for a path that is
// not found, ComError for any other failed call, and InvalidDataError for a
// path that is not valid UTF-8.
void Save(const std::string& link, const std::string& target);

}  // namespace aw::Shortcut
