#pragma once

#include <cstdint>
#include <string>

namespace aw {

// One server file pinned by path, SHA-256 and size.
struct FileRef {
    std::string Path;       // relative to the update server's base address
    std::string Sha256;     // of the bytes as stored on the server
    std::int64_t Size = 0;  // bytes as stored; also the read limit

    bool operator==(const FileRef&) const = default;
};

}  // namespace aw
