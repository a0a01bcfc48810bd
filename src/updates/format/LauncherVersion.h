#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace aw {

// A launcher version: three dot-separated numbers of 1 to 9 ASCII digits.
// Versions order number by number, so 1.10.0 is newer than 1.9.9 and 1.04.2 is
// the same version as 1.4.2.
struct LauncherVersion {
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Build = 0;

    // The version in `text`, or none when it is not three such numbers.
    static std::optional<LauncherVersion> Parse(std::string_view text);

    // An executable's own version: build and revision may be absent (below 0).
    struct ExecutableVersion {
        std::int32_t Major = 0;
        std::int32_t Minor = 0;
        std::int32_t Build = -1;
        std::int32_t Revision = -1;
    };
    // The launcher version text of an executable's version: major.minor.build,
    // an absent or negative build written as 0, the revision dropped; "0.0.0"
    // when there is no version at all.
    static std::string Of(const std::optional<ExecutableVersion>& version);

    auto operator<=>(const LauncherVersion&) const = default;
};

}  // namespace aw
