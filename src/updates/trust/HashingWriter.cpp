/*
 * Hashes, forwards and counts each block, in that order.
 */
#include "updates/trust/HashingWriter.h"

namespace aw {

void HashingWriter::Write(std::span<const std::byte> data) {
    hash_.Update(data);
    inner_.Write(data);
    written_ += static_cast<std::int64_t>(data.size());
}

}  // namespace aw
