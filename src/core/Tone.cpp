/*
 * Names a Tone by using its value as an index, so kNames must keep the enum's order.
 */
#include "core/Tone.h"

#include <array>

namespace aw {

std::string_view ToString(Tone tone) noexcept {
    static constexpr std::array<std::string_view, 4> kNames = {"Normal", "Ok", "Warn", "Bad"};
    return kNames[static_cast<std::size_t>(tone)];
}

}  // namespace aw
