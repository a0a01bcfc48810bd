/*
 * Finds out by making a link in a temporary folder and reading its target back.
 */
#include "support/SymbolicLinks.h"

#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw::test::SymbolicLinks {

namespace {

bool Try() {
    const TempDir folder;
    const std::string link = folder / "link";
    try {
        // The target need not exist: a symbolic link may dangle.
        FileSystem::CreateSymlink("target", link);
    } catch (const Error&) {
        return false;
    }
    return FileSystem::ReadLink(link) == "target";
}

}  // namespace

bool Made() {
    static const bool made = Try();
    return made;
}

}  // namespace aw::test::SymbolicLinks
