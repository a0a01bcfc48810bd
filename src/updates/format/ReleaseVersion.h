#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace aw {

// A release version: four dot-separated numbers of 1 to 9 ASCII digits, read as
// year, month (1-12), day (1-31) and a running number (at least 1). Releases
// are never ordered: two are the same release only when their texts are equal.
struct ReleaseVersion {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Day = 0;
    std::int32_t Number = 0;

    // The four numbers of `text`, or none when it is not a release version.
    static std::optional<ReleaseVersion> Parse(std::string_view text);

    bool operator==(const ReleaseVersion&) const = default;
};

}  // namespace aw
