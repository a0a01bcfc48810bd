#pragma once

#include <cstdint>
#include <string>

namespace aw::test {

// The number that tells the file at `path` from every other file of its
// volume (the inode; the file index on Windows), without following a final
// link; 0 when the file cannot be asked. A file that keeps it was not
// replaced.
std::uint64_t FileIdentity(const std::string& path);

}  // namespace aw::test
