#pragma once

#include <cstddef>

#include "updates/base/Bytes.h"
#include "updates/base/Streams.h"

namespace aw::test {

// Everything `stream` gives until its end, read `read_size` bytes at a time.
Bytes ReadAll(ReadableStream& stream, std::size_t read_size = 65536);

}  // namespace aw::test
