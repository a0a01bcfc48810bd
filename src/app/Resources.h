#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// Files packaged inside the launcher executable at build time, such as the
// 256-pixel icon "awicon-256.png", so that a launcher copied alone still has
// them.
namespace aw::Resources {

// The bytes of the resource packaged under `name` (ordinal comparison), or
// none when the build packaged none of that name. The bytes live as long as
// the process. Never throws.
std::optional<std::span<const std::byte>> Find(std::string_view name) noexcept;

}  // namespace aw::Resources
