#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace aw {

// The bytes as lower-case hexadecimal text, two digits per byte, no separators:
// the form of every digest in the release data and of the launch token.
std::string LowerHex(std::span<const std::byte> bytes);

}  // namespace aw
