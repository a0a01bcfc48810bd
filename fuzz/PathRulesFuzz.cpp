// Feeds arbitrary bytes to the path rules and checks what they promise: an
// accepted path resolves under the root, an accepted link target stays inside
// the release, and the case-insensitive helpers agree with their keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/trust/PathRules.h"

namespace {

constexpr std::string_view kRoot = "/fuzz/root";

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void CheckPath(std::string_view path) {
    const bool accepted = !aw::PathRules::Problem(path).has_value();
    bool checked = true;
    try {
        aw::PathRules::Check(path);
    } catch (const aw::InvalidDataError&) {
        checked = false;
    }
    Require(accepted == checked);
    if (accepted) {
        // Nothing in an accepted path may be normalised away.
        Require(aw::PathRules::Resolve(kRoot, path) ==
                std::string(kRoot) + "/" + std::string(path));
    }
}

// An accepted target, joined to the link's folder and normalised lexically,
// must still lie in the release's root.
void CheckLink(std::string_view path, std::string_view target) {
    if (aw::PathRules::Problem(path) || aw::PathRules::LinkProblem(path, target)) {
        return;
    }
    const std::filesystem::path link = std::filesystem::path(kRoot) / std::string(path);
    const std::string resolved =
        (link.parent_path() / std::string(target)).lexically_normal().string();
    Require(resolved.starts_with(kRoot) &&
            (resolved.size() == kRoot.size() || resolved[kRoot.size()] == '/'));
}

void CheckCase(std::string_view left, std::string_view right) {
    Require(aw::Unicode::EqualsIgnoreCase(left, right) ==
            (aw::Unicode::CaseKey(left) == aw::Unicode::CaseKey(right)));
    Require(aw::Unicode::IsValid(aw::Unicode::Printable(left)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckPath(input);
    const std::size_t split = input.find('\0');
    const std::string_view first = input.substr(0, split);
    const std::string_view second =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    CheckLink(first, second);
    CheckCase(first, second);
    return 0;
}
