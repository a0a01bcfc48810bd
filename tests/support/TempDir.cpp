#include "support/TempDir.h"

#include <exception>

#include "updates/platform/FileSystem.h"

namespace aw::test {

TempDir::~TempDir() {
    try {
        FileSystem::RemoveTree(path_);
    } catch (const std::exception&) {
        // A file still held open stays behind in the system's temporary folder.
    }
}

std::string TempDir::operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

}  // namespace aw::test
