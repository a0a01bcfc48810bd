#pragma once

#include <optional>
#include <string>

// Who owns a file, for messages that tell a player why the system refuses
// it: a run with sudo leaves files of the administrator behind that the
// player's own runs may not change.
namespace aw::FileOwner {

// The name of the user who owns the entry at `path` (not following a
// symbolic link there) when that is not the user this process runs as; none
// when it is, when the entry is missing, or where the system does not tell
// (Windows). A user without a name is given as "uid <number>". Throws
// nothing but std::bad_alloc.
std::optional<std::string> OtherThanMe(const std::string& path);

// The name of the user this process runs as, or "uid <number>"; empty where
// the system does not tell (Windows).
std::string Me();

}  // namespace aw::FileOwner
