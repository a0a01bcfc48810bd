/*
 * Copies out the smallest of buffer, piece and remainder: 10 bytes in pieces of 4 come as 4, 4, 2.
 */
#include "support/ScriptedReadStream.h"

#include <algorithm>
#include <cstring>

namespace aw::test {

std::size_t ScriptedReadStream::Read(std::span<std::byte> buffer) {
    const std::size_t count = std::min({buffer.size(), piece_, data_.size() - position_});
    // An empty buffer gets 0, not the failure.
    if (count == 0 && !buffer.empty() && failure_) {
        std::rethrow_exception(failure_);
    }
    if (count > 0) {
        std::memcpy(buffer.data(), data_.data() + position_, count);
        position_ += count;
    }
    return count;
}

}  // namespace aw::test
