#pragma once

#include <string_view>

namespace aw {

// The colour of the status line and of the question box.
enum class Tone { Normal, Ok, Warn, Bad };

// "Normal", "Ok", "Warn" or "Bad".
std::string_view ToString(Tone tone) noexcept;

}  // namespace aw
