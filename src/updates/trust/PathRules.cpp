#include "updates/trust/PathRules.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/platform/FileSystem.h"

namespace aw::PathRules {

namespace {

// Names that Windows opens as devices whatever the extension. COM0, LPT0 and
// longer numbers are ordinary names there.
constexpr std::array<std::string_view, 24> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$", "COM1", "COM2",
    "COM3", "COM4", "COM5", "COM6", "COM7",   "COM8",    "COM9", "LPT1",
    "LPT2", "LPT3", "LPT4", "LPT5", "LPT6",   "LPT7",    "LPT8", "LPT9"};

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

// Every offending character is ASCII, and in valid UTF-8 an ASCII byte is
// always that character, so the bytes can be examined one by one.
std::optional<std::string> CharacterProblem(std::string_view path) {
    for (char character : path) {
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) {
            return "a control character";
        }
        if (std::string_view("\"*:<>?\\|").find(character) != std::string_view::npos) {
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

}  // namespace

std::optional<std::string> Problem(std::string_view path) {
    if (path.empty()) {
        return "empty path";
    }
    const std::optional<std::size_t> length = Unicode::Utf16Length(path);
    if (!length) {
        return "not valid UTF-8";
    }
    if (*length > kMaxLength) {
        return LengthReason();
    }
    if (auto problem = CharacterProblem(path)) {
        return problem;
    }
    if (path.front() == '/') {
        return "an absolute path";
    }
    return FirstSegmentProblem(path, SegmentProblem);
}

void Check(std::string_view path) {
    if (const auto problem = Problem(path)) {
        throw InvalidDataError("refused path " + Quoted(path) + ": " + *problem);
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
        throw InvalidDataError("refused path " + Quoted(path) + ": it leaves the folder");
    }
    return full;
}

namespace detail {

void PathSet::Add(std::string_view path) {
    Check(path);
    const auto [entry, added] = paths_.try_emplace(Unicode::CaseKey(path), path);
    if (!added) {
        throw InvalidDataError("refused paths " + Quoted(entry->second) + " and " + Quoted(path) +
                               ": they differ only by case");
    }
    order_.push_back(&*entry);
}

void PathSet::CheckPrefixes() const {
    // A case key keeps every '/' where the path has it (no other character
    // maps to '/'), so the key's prefixes are the keys of the path's prefixes.
    for (const auto* entry : order_) {
        const std::string_view key = entry->first;
        for (std::size_t slash = key.find('/'); slash != std::string_view::npos;
             slash = key.find('/', slash + 1)) {
            const auto listed = paths_.find(key.substr(0, slash));
            if (listed != paths_.end()) {
                throw InvalidDataError("refused path " + Quoted(entry->second) + ": " +
                                       Quoted(listed->second) + " is a file");
            }
        }
    }
}

}  // namespace detail

}  // namespace aw::PathRules
