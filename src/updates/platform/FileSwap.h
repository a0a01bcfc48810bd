#pragma once

#include <string>

// What the system allows when a file that a running program was started from
// is replaced: the launcher's own update replaces the running launcher.
namespace aw::FileSwap {

// True where another file can be renamed over the running program's file in
// one step, the program going on with the old file (POSIX systems); false
// where that file can only be moved aside under another name (Windows keeps
// a running image from being deleted or replaced). Throws nothing.
bool RenamesOverRunningFiles() noexcept;

// Gives the file at `existing` the second name `link` (a hard link). False,
// with nothing made, where the file system keeps one name per file or
// refuses one more for this file (FAT, some network shares, the link limit);
// throws the file system's other errors (an existing `link` among them).
bool TryHardLink(const std::string& existing, const std::string& link);

}  // namespace aw::FileSwap
