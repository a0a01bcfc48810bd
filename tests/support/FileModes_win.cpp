/*
 * Stands in for permission bits where there are none: existence counts as executable, and
 * OpenToAll does nothing.
 */
#include "support/FileModes.h"

#include "updates/platform/FileSystem.h"

namespace aw::test::FileModes {

bool ExecutableByAll(const std::string& path) {
    return FileSystem::FileExists(path);
}

void OpenToAll(const std::string&) {}

std::optional<unsigned> PermissionBits(const std::string&) {
    return std::nullopt;
}

}  // namespace aw::test::FileModes
