#pragma once

#include <cstddef>
#include <cstdint>

#include "updates/base/Bytes.h"

namespace aw::test {

// `size` bytes of word-like text that compresses about as well as game data
// files do, the same for the same seed on every run and machine.
Bytes CompressibleBytes(std::size_t size, std::uint32_t seed = 1);

// `size` bytes that do not compress, the same for the same seed.
Bytes RandomBytes(std::size_t size, std::uint32_t seed = 1);

}  // namespace aw::test
