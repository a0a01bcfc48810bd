#pragma once

#include <cstdint>
#include <string>

namespace aw {

// The room left on the file system that holds a path, as this process may use
// it (a quota or the blocks kept for the administrator left out).
struct DiskRoom {
    // Bytes this process may still write there.
    std::int64_t Free = 0;
    // The disk as a player knows it: the folder where that file system is
    // mounted (Linux), or the volume's root such as "D:\" (Windows).
    std::string Disk;

    // The room on the file system of `path`, or of its nearest existing
    // parent when `path` does not exist yet. Throws the file system's errors.
    static DiskRoom Of(const std::string& path);
};

}  // namespace aw
