#pragma once

#include <chrono>
#include <string>

namespace aw::test {

// Sets when the file or folder at `path` (following links) was last written,
// as FileSystem::LastWriteTime reads it. Throws std::runtime_error.
void SetLastWriteTime(const std::string& path, std::chrono::system_clock::time_point time);

}  // namespace aw::test
