#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace aw::VersionText {

// Splits `text` at every "." (empty parts count) and reads each part as 1 to 9
// ASCII digits. Returns the numbers when there are exactly `parts` of them,
// otherwise none.
std::optional<std::vector<std::int32_t>> Numbers(std::string_view text, std::size_t parts);

}  // namespace aw::VersionText
