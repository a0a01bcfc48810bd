/*
 * Moves bytes between streams through a buffer the caller supplies, with cancellation checked
 * between reads and never in the middle of one.
 */
#include "updates/base/Streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "updates/base/Cancellation.h"

namespace aw {

std::size_t MemoryReadStream::Read(std::span<std::byte> buffer) {
    // The remaining view is itself the read position: it shrinks from the front, so an exhausted
    // stream keeps returning 0.
    const std::size_t count = std::min(buffer.size(), data_.size());
    if (count > 0) {
        std::memcpy(buffer.data(), data_.data(), count);
        data_ = data_.subspan(count);
    }
    return count;
}

std::size_t CancellableStream::Read(std::span<std::byte> buffer) {
    ThrowIfCancelled(cancel_);
    return inner_->Read(buffer);
}

std::int64_t CopyStream(ReadableStream& source, WritableStream& target, std::span<std::byte> buffer,
                        const std::stop_token& cancel) {
    std::int64_t copied = 0;
    for (;;) {
        ThrowIfCancelled(cancel);
        const std::size_t count = source.Read(buffer);
        // `buffer` must not be empty: a read into no space also returns 0 and would end the copy
        // at once.
        if (count == 0) {
            return copied;
        }
        target.Write(buffer.first(count));
        copied += static_cast<std::int64_t>(count);
    }
}

}  // namespace aw
