#pragma once

#include <optional>
#include <string>

// The permission bits of files. Windows has none: there a file's rights come
// from its folder's access list, and any file may be started.
namespace aw::test::FileModes {

// True when the owner, the group and others may all run the regular file at
// `path`; on Windows true for any file there.
bool ExecutableByAll(const std::string& path);

// Gives everyone read and write rights on the file at `path` (mode 0666), as
// a file that an earlier program left may have; nothing on Windows.
void OpenToAll(const std::string& path);

// The permission bits (mode & 0777) of the file at `path`, or none where
// files have none (Windows) or it cannot be asked.
std::optional<unsigned> PermissionBits(const std::string& path);

}  // namespace aw::test::FileModes
