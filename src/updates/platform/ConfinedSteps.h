#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "updates/platform/ConfinedFolder.h"

// The platform's half of ConfinedFolder: each step walks from its root and
// makes its one change, and throws Blocked where ConfinedFolder gives an
// obstacle. Only ConfinedFolder's implementations include this.
namespace aw::ConfinedFolder::detail {

struct Blocked {
    Obstacle What;
};

// The names of `path` split at '/'.
std::vector<std::string> Names(std::string_view path);

// Takes a platform's walk (which starts at its root and goes down one folder
// at a time with Down(name, create)) through every name of `path` but the
// last, which it gives.
template <typename Walk>
std::string ToParentOf(Walk& walk, std::string_view path) {
    std::vector<std::string> names = Names(path);
    for (std::size_t index = 0; index + 1 < names.size(); ++index) {
        walk.Down(names[index], false);
    }
    return names.back();
}

// Walks to the folder of `from` below `from_root` and to that of `to` below
// `to_root`, and gives `rename` both walks with the names of the two entries.
template <typename Walk, typename Rename>
void WalkBoth(const std::string& from_root, std::string_view from, const std::string& to_root,
              std::string_view to, const Rename& rename) {
    Walk source(from_root);
    const std::string from_name = ToParentOf(source, from);
    Walk target(to_root);
    const std::string to_name = ToParentOf(target, to);
    rename(source, from_name, target, to_name);
}

// Takes a platform's walk through every name of `path`, making the folders
// that are missing.
template <typename Walk>
void DownMaking(Walk& walk, std::string_view path) {
    for (const std::string& name : Names(path)) {
        walk.Down(name, true);
    }
}

void Rename(const std::string& from_root, std::string_view from, const std::string& to_root,
            std::string_view to);
void MakeFolders(const std::string& root, std::string_view path);
void RemoveAll(const std::string& root, std::string_view path);
void RemoveFolder(const std::string& root, std::string_view path);
void Symlink(const std::string& root, const std::string& target, std::string_view path);

}  // namespace aw::ConfinedFolder::detail
