#pragma once

#include <optional>
#include <string>

// Links to folders of the kind any user may make, as a player leaves one
// behind after moving a folder of the client to another disk.
namespace aw::test::FolderLinks {

// Makes at `path` (where nothing is yet) a link to the existing folder
// `target`: a symbolic link on Linux, a junction on Windows (which needs no
// privilege there). Returns none when the link is made, or why this system
// makes none, for a test to skip with. Throws the file system's errors.
std::optional<std::string> Make(const std::string& target, const std::string& path);

}  // namespace aw::test::FolderLinks
