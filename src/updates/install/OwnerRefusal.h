#pragma once

#include <string>
#include <vector>

#include "updates/base/Errors.h"

// What to say when the system refuses a change in a folder the launcher owns
// because a run as another user (sudo) left its files there.
namespace aw::OwnerRefusal {

// Throws `error` again; when one of `paths` (the first, in order, that exists
// and belongs to another user than this process's) explains it, with ": <path>
// belongs to the user <name>, not to <me> (a run with sudo leaves such files);
// give it back with: sudo chown -R <me> "<folder>", then start again" added,
// the folder being the path itself or, for a file, its folder.
[[noreturn]] void Rethrow(const AccessDeniedError& error, const std::vector<std::string>& paths);

}  // namespace aw::OwnerRefusal
