#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The rules for release-relative paths: '/'-separated text from the update
// server, relative to a release's root folder. A path that passes them can be
// stored on both Windows and Linux, and a set that passes CheckSet can coexist
// in one folder on a case-insensitive file system. Every function is pure and
// may run on any thread.
namespace aw::PathRules {

// The longest accepted path, in UTF-16 code units.
inline constexpr std::size_t kMaxLength = 240;

// Why `path` is refused as a release-relative path, or none when it is
// acceptable. The first broken rule decides, in this order: "empty path",
// "not valid UTF-8", "longer than 240 characters", "a control character" or
// "the character '<c>'" (the first offending character), "an absolute path",
// then per segment in order: "an empty segment", "a '.' segment" or
// "a '..' segment", "a segment ending in a dot or a space",
// "the device name '<name>'", and after those for the first segment, "the
// launcher's state folder '<segment>'" when it is ".aw" in any case. Throws
// nothing.
std::optional<std::string> Problem(std::string_view path);

// Throws InvalidDataError `refused path "<path>": <reason>` when Problem gives
// a reason. Bytes of the path that are not valid UTF-8 show as U+FFFD.
void Check(std::string_view path);

// Why the symbolic link at release-relative `path` may not point at `target`,
// or none when the target stays inside the release: "an absolute or
// non-portable link target", "not valid UTF-8" or "a link target outside the
// release". Only '/', "." and ".." segments of the target are judged, not
// whether it names a file. Throws nothing.
std::optional<std::string> LinkProblem(std::string_view path, std::string_view target);

// The full local path of release-relative `path` under the local folder
// `root` (a relative root counts from the current folder; symbolic links are
// not resolved; a trailing separator on `root` makes no difference). Throws
// InvalidDataError as Check does, or `refused path "<path>": it leaves the
// folder` when the result would not lie under `root`; FullPath's errors for a
// root that has no full path.
std::string Resolve(std::string_view root, std::string_view path);

// Resolve for many paths under one root, which is made a full path once.
// A path that passes Check has no "." or ".." segment, no empty one and no
// leading '/', so joined to the root's full path it already is a full path in
// normal form under the root: the text Resolve gives, without its second
// look at the result. For the loops over whole releases.
class Resolver {
public:
    // Throws FullPath's errors for a root that has no full path.
    explicit Resolver(std::string_view root);

    // Resolve(root, path). Throws InvalidDataError as Check does.
    std::string Resolve(std::string_view path) const;

    // The root's full path without trailing separators, then one separator.
    const std::string& Prefix() const noexcept { return prefix_; }

private:
    std::string prefix_;
};

namespace detail {

// Lets hash maps keyed by std::string be searched with a std::string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// CheckSet over paths whose texts outlive the call.
void CheckSetOf(std::span<const std::string_view> paths);

}  // namespace detail

// Accepts a whole set of paths that are to exist side by side in one folder,
// in the order given: every path passes Check, no two differ only by case,
// and no path is listed as a file while another lies beneath it. `projection`
// gives an element's path (for a map: `&Map::value_type::first`). Throws the
// InvalidDataError of the first rule broken: for the first path, in order,
// that fails Check, its message; or `refused paths "<listed>" and "<path>":
// they differ only by case`; then, once every path has passed both, `refused
// path "<path>": "<listed>" is a file` for the first path of which a listed
// path is a folder prefix (ignoring case).
template <std::ranges::input_range Paths, class Projection = std::identity>
requires std::convertible_to<std::indirect_result_t<Projection&, std::ranges::iterator_t<Paths>>,
                             std::string_view>
void CheckSet(Paths&& paths, Projection projection = {}) {
    using Path = std::indirect_result_t<Projection&, std::ranges::iterator_t<Paths>>;
    std::vector<std::string_view> views;
    if constexpr (std::ranges::sized_range<Paths>) {
        views.reserve(std::ranges::size(paths));
    }
    if constexpr (std::is_lvalue_reference_v<Path>) {
        for (auto&& element : paths) {
            views.emplace_back(std::invoke(projection, element));
        }
        detail::CheckSetOf(views);
    } else {
        // The paths are made as the range is walked: keep them for the call.
        std::vector<std::string> texts;
        for (auto&& element : paths) {
            texts.emplace_back(std::string_view(std::invoke(projection, element)));
        }
        views.assign(texts.begin(), texts.end());
        detail::CheckSetOf(views);
    }
}

}  // namespace aw::PathRules
