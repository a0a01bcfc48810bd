#include <algorithm>
#include <array>
#include <filesystem>

#include "app/Headless.h"
#include "updates/platform/FileSystem.h"

namespace aw::Headless {

namespace {

// The options whose value is a path. A restarted launcher runs in its own
// folder, where a relative path would name another place.
constexpr std::array<std::string_view, 3> kPaths = {"root", "install-launcher-pack", "shortcuts"};

bool Holds(std::span<const std::string_view> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// The option name of `arg`, as Parse reads it; empty for a word that is none.
std::string_view NameOf(std::string_view arg) {
    return arg.size() >= 2 && arg.starts_with("--") ? arg.substr(2) : std::string_view();
}

// A relative path, or one relative to a drive (Windows), as a full one; a
// full path as it was given, to the letter.
std::string Passed(const std::string& path) {
    if (path.empty() ||
        std::filesystem::path(std::u8string(path.begin(), path.end())).is_absolute()) {
        return path;
    }
    return FileSystem::FullPath(path);
}

}  // namespace

std::vector<std::string> RestartArguments(std::span<const std::string> args,
                                          std::span<const std::string_view> left_out) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view name = NameOf(args[i]);
        const bool valued = TakesValue(name) && i + 1 < args.size();
        if (Holds(left_out, name)) {
            i += valued ? 1 : 0;
            continue;
        }
        kept.push_back(args[i]);
        if (valued) {
            const std::string& value = args[++i];
            kept.push_back(Holds(kPaths, name) ? Passed(value) : value);
        }
    }
    return kept;
}

}  // namespace aw::Headless
