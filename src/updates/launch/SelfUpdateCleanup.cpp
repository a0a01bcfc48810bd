#include "updates/launch/SelfUpdate.h"

#include <algorithm>

#include "updates/base/LineEnd.h"
#include "updates/format/LauncherVersion.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

// The lines of `text`, split at LF, CR LF or CR, without empty lines and
// without repeats (the first stays).
std::vector<std::string> DistinctLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string line(text.substr(0, end));
        if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) {
            lines.push_back(line);
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// Only a plain name that holds ".old" is ever deleted: the list is a file on
// disk, and a line of it must never reach beyond the aside files. A NUL would
// cut the name short on its way to the system.
bool IsAsideName(std::string_view line) {
    return line.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           line.find(".old") != std::string_view::npos;
}

// Deletes the listed aside files and returns those that are still there; the
// list then names only those.
std::vector<std::string> RemoveAsideFiles(const std::string& launcher_folder,
                                          const std::string& list) {
    std::vector<std::string> left;
    for (const std::string& line : DistinctLines(AsText(FileSystem::ReadAllBytes(list)))) {
        if (IsAsideName(line) &&
            !FileSystem::TryRemoveFile(FileSystem::Join(launcher_folder, line))) {
            left.push_back(line);
        }
    }
    if (left.empty()) {
        FileSystem::RemoveFile(list);
        return left;
    }
    std::string text;
    for (const std::string& line : left) {
        text += line;
        text += LineEnd();
    }
    FileSystem::ReplaceDurably(list, AsBytes(text));
    return left;
}

// Downloads of newer builds stay, so that a cut download is resumed later.
void RemoveOldFolders(const std::string& state_folder, std::string_view current_version) {
    const auto current = LauncherVersion::Parse(current_version);
    for (const std::string& name : FileSystem::ListDirectoriesNotFollowing(state_folder)) {
        const auto version = LauncherVersion::Parse(name);
        if (current && version && *version > *current) {
            continue;
        }
        // A folder still in use goes at a later start.
        FileSystem::TryRemoveTree(FileSystem::ListedPath(state_folder, name));
    }
}

}  // namespace

std::int32_t SelfUpdate::Cleanup(const std::string& launcher_folder,
                                 std::string_view current_version) {
    const std::string state_folder = FileSystem::Join(launcher_folder, ".aw-launcher");
    // A link or mount point there is the player's: it runs at every start,
    // even for --version, so it leaves that alone rather than refuse; the
    // launcher's update refuses it where it would write there.
    if (FileSystem::KindOf(state_folder) != FileSystem::Kind::Folder) {
        return 0;
    }
    std::vector<std::string> left;
    const std::string list = FileSystem::Join(state_folder, "aside.txt");
    if (FileSystem::FileExists(list)) {
        left = RemoveAsideFiles(launcher_folder, list);
    }
    RemoveOldFolders(state_folder, current_version);
    if (FileSystem::ListEntriesNotFollowing(state_folder).empty()) {
        FileSystem::RemoveEmptyDirectory(state_folder);
    }
    return static_cast<std::int32_t>(left.size());
}

}  // namespace aw
