#pragma once

#include <string>

#include "updates/base/Bytes.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {

// The whole file at `path` as text, byte for byte. Throws what
// FileSystem::ReadAllBytes throws.
inline std::string ReadText(const std::string& path) {
    return std::string(AsText(FileSystem::ReadAllBytes(path)));
}

}  // namespace aw::test
