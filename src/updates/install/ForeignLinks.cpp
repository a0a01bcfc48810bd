#include "updates/install/ForeignLinks.h"

#include <algorithm>
#include <cstdint>

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/install/FolderScan.h"
#include "updates/platform/FileSystem.h"

namespace aw::ForeignLinks {

namespace {

// Enough to overlap the looks' waits on a cold disk; the looks themselves
// are quick.
constexpr std::int32_t kWorkers = 4;

// Where the place at release path `path` is, as the player knows the folder.
std::string Place(const std::string& folder, std::string path) {
    std::ranges::replace(path, '/', FileSystem::Separator());
    return FileSystem::Join(folder, Unicode::Printable(path));
}

}  // namespace

void Refuse(const std::string& folder, std::initializer_list<const FileMap*> releases,
            bool fold_case) {
    Refuse(folder, FolderScan(folder, releases, fold_case, kWorkers));
}

void Refuse(const std::string& folder, const FolderScan& scan) {
    if (scan.Found().empty()) {
        return;
    }
    const auto& [path, foreign] = *scan.Found().begin();
    if (foreign == FolderScan::Foreign::OtherFileSystem) {
        throw UpdateRefusedException(
            Place(folder, path) +
            " is on another disk or file system than the install folder, which the installer "
            "cannot move files across: move its content into the install folder and remove the "
            "mount point, or put the whole install folder on that disk instead");
    }
    throw UpdateRefusedException(Place(folder, path) +
                                 " is a link, which the installer never changes files through: "
                                 "replace it with what it leads to, or link the whole install "
                                 "folder instead");
}

}  // namespace aw::ForeignLinks
