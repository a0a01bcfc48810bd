#include "updates/trust/PathRules.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/platform/FileSystem.h"

namespace aw::PathRules {

namespace {

// Names that Windows opens as devices whatever the extension. COM0, LPT0 and
// longer numbers are ordinary names there; the superscript digits one to
// three (U+00B9, U+00B2, U+00B3) are read as the digits they stand for.
constexpr std::array<std::string_view, 30> kDeviceNames = {
    "CON",       "PRN",       "AUX",  "NUL",       "CONIN$",    "CONOUT$",  "COM1", "COM2",
    "COM3",      "COM4",      "COM5", "COM6",      "COM7",      "COM8",     "COM9", "COM\u00B9",
    "COM\u00B2", "COM\u00B3", "LPT1", "LPT2",      "LPT3",      "LPT4",     "LPT5", "LPT6",
    "LPT7",      "LPT8",      "LPT9", "LPT\u00B9", "LPT\u00B2", "LPT\u00B3"};

// The engine's state folder in every client folder: its journal, installed
// state and login live there, so no release may name a file inside it.
constexpr std::string_view kStateFolder = ".aw";

bool IsDeviceName(std::string_view name) {
    using Keys = std::unordered_set<std::string, detail::TextHash, std::equal_to<>>;
    static const Keys keys = [] {
        Keys built;
        for (std::string_view device : kDeviceNames) {
            built.insert(Unicode::CaseKey(device));
        }
        return built;
    }();
    return keys.contains(Unicode::CaseKey(name));
}

std::string LengthReason() {
    return "longer than " + Decimal(static_cast<std::int64_t>(kMaxLength)) + " characters";
}

// Whether each ASCII character is one that Windows refuses in a name.
constexpr std::array<bool, 0x80> kRefusedCharacters = [] {
    std::array<bool, 0x80> refused{};
    for (char character : std::string_view("\"*:<>?\\|")) {
        refused[static_cast<unsigned char>(character)] = true;
    }
    return refused;
}();

// Every offending character is ASCII, and in valid UTF-8 an ASCII byte is
// always that character, so the bytes can be examined one by one.
std::optional<std::string> CharacterProblem(std::string_view path) {
    for (char character : path) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F) {
            return "a control character";
        }
        if (byte < 0x80 && kRefusedCharacters[byte]) {
            return "the character '" + std::string(1, character) + "'";
        }
    }
    return std::nullopt;
}

std::optional<std::string> SegmentProblem(std::string_view segment) {
    if (segment.empty()) {
        return "an empty segment";
    }
    if (segment == "." || segment == "..") {
        return "a '" + std::string(segment) + "' segment";
    }
    if (segment.back() == '.' || segment.back() == ' ') {
        return "a segment ending in a dot or a space";
    }
    std::string_view name = segment.substr(0, segment.find('.'));
    // Windows drops trailing spaces before the extension, not leading ones.
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    if (!name.empty() && IsDeviceName(name)) {
        return "the device name '" + std::string(name) + "'";
    }
    return std::nullopt;
}

// The state folder is compared as the case-insensitive file systems compare
// names, so that ".AW" cannot reach it on any of them.
std::optional<std::string> StateFolderProblem(std::string_view first_segment) {
    if (Unicode::EqualsIgnoreCase(first_segment, kStateFolder)) {
        return "the launcher's state folder '" + std::string(first_segment) + "'";
    }
    return std::nullopt;
}

// Calls `visit` on each '/'-separated segment of `text` in order, empty ones
// included, until it gives a reason.
template <class Visit>
std::optional<std::string> FirstSegmentProblem(std::string_view text, Visit visit) {
    for (;;) {
        const std::size_t slash = text.find('/');
        if (auto problem = visit(text.substr(0, slash))) {
            return problem;
        }
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        text.remove_prefix(slash + 1);
    }
}

std::string Quoted(std::string_view path) {
    return '"' + Unicode::Printable(path) + '"';
}

[[noreturn]] void Refuse(std::string_view path, std::string_view reason) {
    throw InvalidDataError("refused path " + Quoted(path) + ": " + std::string(reason));
}

// The folder part of an accepted path, up to its last '/' ("a/b/"), or empty.
// A path beneath it needs the rules only for what follows: the folder part is
// valid UTF-8 that ends at a '/', holds no refused character and no refused
// segment, and does not start with '/'.
struct AcceptedFolder {
    std::string_view Text;
    std::size_t Length = 0;  // in UTF-16 code units

    static AcceptedFolder Of(std::string_view accepted_path) {
        const std::string_view text = accepted_path.substr(0, accepted_path.rfind('/') + 1);
        return {text, *Unicode::Utf16Length(text)};
    }
};

// Problem for a `path` that starts with `folder`: each rule, in order, judges
// only the part after the folder, where the first broken one must lie.
std::optional<std::string> ProblemBeneath(std::string_view path, const AcceptedFolder& folder) {
    if (path.empty()) {
        return "empty path";
    }
    const std::string_view rest = path.substr(folder.Text.size());
    const std::optional<std::size_t> length = Unicode::Utf16Length(rest);
    if (!length) {
        return "not valid UTF-8";
    }
    if (folder.Length + *length > kMaxLength) {
        return LengthReason();
    }
    if (auto problem = CharacterProblem(rest)) {
        return problem;
    }
    if (path.front() == '/') {
        return "an absolute path";
    }
    // An accepted folder part already has a first segment of its own.
    bool first = folder.Text.empty();
    return FirstSegmentProblem(rest, [&](std::string_view segment) {
        auto problem = SegmentProblem(segment);
        if (!problem && std::exchange(first, false)) {
            problem = StateFolderProblem(segment);
        }
        return problem;
    });
}

// The case keys of many paths, kept in one buffer rather than a string each.
class CaseKeys {
public:
    explicit CaseKeys(std::span<const std::string_view> paths) {
        std::vector<std::size_t> ends;
        ends.reserve(paths.size());
        for (std::string_view path : paths) {
            Unicode::AppendCaseKey(text_, path);
            ends.push_back(text_.size());
        }
        keys_.reserve(paths.size());
        std::size_t start = 0;
        for (std::size_t end : ends) {
            keys_.push_back(std::string_view(text_).substr(start, end - start));
            start = end;
        }
    }

    std::string_view operator[](std::size_t index) const { return keys_[index]; }

private:
    std::string text_;
    std::vector<std::string_view> keys_;
};

// The case key of each listed path -> the path's index.
using Listed = std::unordered_map<std::string_view, std::size_t>;

// Lists the paths in order; each must pass Check and be no case twin of a
// path listed before it. The paths of a folder mostly come one after the
// other, so the rules judge the folder's part once for all of them.
Listed ListEach(std::span<const std::string_view> paths, const CaseKeys& keys) {
    Listed listed;
    listed.reserve(paths.size());
    AcceptedFolder folder;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string_view path = paths[index];
        if (!path.starts_with(folder.Text)) {
            folder = {};
        }
        if (const auto problem = ProblemBeneath(path, folder)) {
            Refuse(path, *problem);
        }
        const auto [entry, added] = listed.try_emplace(keys[index], index);
        if (!added) {
            throw InvalidDataError("refused paths " + Quoted(paths[entry->second]) + " and " +
                                   Quoted(path) + ": they differ only by case");
        }
        if (path.find('/', folder.Text.size()) != std::string_view::npos) {
            folder = AcceptedFolder::Of(path);
        }
    }
    return listed;
}

// Refuses the first path, in order, of which a listed path is a folder
// prefix. A case key keeps every '/' where the path has it (no other
// character maps to '/'), so the key's prefixes are the keys of the path's
// prefixes, and paths in the same folder have the same ones.
void RefuseFilesAboveFiles(std::span<const std::string_view> paths, const CaseKeys& keys,
                           const Listed& listed) {
    std::optional<std::string_view> folder_without_files;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string_view key = keys[index];
        const std::string_view folder = key.substr(0, key.rfind('/') + 1);
        if (folder == folder_without_files) {
            continue;
        }
        for (std::size_t slash = key.find('/'); slash != std::string_view::npos;
             slash = key.find('/', slash + 1)) {
            const auto found = listed.find(key.substr(0, slash));
            if (found != listed.end()) {
                Refuse(paths[index], Quoted(paths[found->second]) + " is a file");
            }
        }
        folder_without_files = folder;
    }
}

}  // namespace

std::optional<std::string> Problem(std::string_view path) {
    return ProblemBeneath(path, {});
}

void Check(std::string_view path) {
    if (const auto problem = Problem(path)) {
        Refuse(path, *problem);
    }
}

std::optional<std::string> LinkProblem(std::string_view path, std::string_view target) {
    if (target.empty() || target.front() == '/' ||
        target.find_first_of("\\:") != std::string_view::npos) {
        return "an absolute or non-portable link target";
    }
    if (!Unicode::IsValid(target)) {
        return "not valid UTF-8";
    }
    // The link starts as deep as the folders above it inside the release.
    auto depth = static_cast<std::ptrdiff_t>(std::ranges::count(path, '/'));
    return FirstSegmentProblem(target, [&](std::string_view segment) -> std::optional<std::string> {
        if (segment == "..") {
            --depth;
        } else if (!segment.empty() && segment != ".") {
            ++depth;
        }
        if (depth < 0) {
            return "a link target outside the release";
        }
        return std::nullopt;
    });
}

Resolver::Resolver(std::string_view root) : prefix_(FileSystem::FullPath(root)) {
    const char separator = FileSystem::Separator();
    while (!prefix_.empty() && prefix_.back() == separator) {
        prefix_.pop_back();
    }
    prefix_ += separator;
}

std::string Resolver::Resolve(std::string_view path) const {
    Check(path);
    std::string full = prefix_;
    full += path;
    std::replace(full.begin() + static_cast<std::ptrdiff_t>(prefix_.size()), full.end(), '/',
                 FileSystem::Separator());
    return full;
}

std::string Resolve(std::string_view root, std::string_view path) {
    const Resolver resolver(root);
    const std::string full = FileSystem::FullPath(resolver.Resolve(path));
    if (!Unicode::StartsWithIgnoreCase(full, resolver.Prefix())) {
        Refuse(path, "it leaves the folder");
    }
    return full;
}

namespace detail {

void CheckSetOf(std::span<const std::string_view> paths) {
    const CaseKeys keys(paths);
    const Listed listed = ListEach(paths, keys);
    RefuseFilesAboveFiles(paths, keys, listed);
}

}  // namespace detail

}  // namespace aw::PathRules
