#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace aw {

// Writes `data` over the whole content of the existing regular file at
// `path` that already has exactly that length, in its own blocks, and flushes
// it: for a small file that must still be written on a full disk, where no
// new file can be made. The file becomes its user's alone (mode 0600; on
// Windows the owner-only access list). False, with nothing written, when
// there is no such file: missing, of another length, a symbolic link (any
// reparse point), or owned by another user. Throws the file system's errors
// of the write itself.
bool OverwriteSameLength(const std::string& path, std::span<const std::byte> data);

}  // namespace aw
