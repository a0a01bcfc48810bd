/*
 * Runs file operations on paths below a root folder and turns a blocked step into a returned
 * Obstacle. The public functions pass one step from `detail` each to Confined, and an empty result
 * means that the step ran to its end.
 */
#include "updates/platform/ConfinedFolder.h"

#include <algorithm>

#include "updates/platform/ConfinedSteps.h"

namespace aw::ConfinedFolder {

namespace detail {

std::vector<std::string> Names(std::string_view path) {
    std::vector<std::string> names;
    // The `<=` keeps the empty name after a final slash: "a/" gives "a" and "", and an empty path
    // gives one empty name. For "a/b", `start` goes 0, 2, 4 and the loop ends.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        names.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

}  // namespace detail

namespace {

// Only Blocked becomes a result; other exceptions pass through to the caller.
template <typename Step>
std::optional<Obstacle> Confined(const Step& step) {
    try {
        step();
        return std::nullopt;
    } catch (const detail::Blocked& blocked) {
        return blocked.What;
    }
}

}  // namespace

std::optional<Obstacle> Move(const std::string& from_root, std::string_view from,
                             const std::string& to_root, std::string_view to) {
    return Confined([&] { detail::Rename(from_root, from, to_root, to); });
}

std::optional<Obstacle> CreateFolders(const std::string& root, std::string_view path) {
    return Confined([&] { detail::MakeFolders(root, path); });
}

std::optional<Obstacle> RemoveTree(const std::string& root, std::string_view path) {
    return Confined([&] { detail::RemoveAll(root, path); });
}

std::optional<Obstacle> RemoveEmptyFolder(const std::string& root, std::string_view path) {
    return Confined([&] { detail::RemoveFolder(root, path); });
}

std::optional<Obstacle> MakeLink(const std::string& root, const std::string& target,
                                 std::string_view path) {
    return Confined([&] { detail::Symlink(root, target, path); });
}

}  // namespace aw::ConfinedFolder
