#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "updates/base/Streams.h"

namespace aw {

// A readable stream that reads the stream it owns on a thread of its own, a
// bounded number of chunks ahead of its reader, so that making the bytes (a
// decoder) and using them (hashing, writing) run at the same time. Reads give
// the inner stream's bytes in order, then its end, or the error it threw,
// rethrown as it was thrown. The inner stream is used only by that thread
// from construction on. Destroying the stream stops the thread and waits for
// the read in progress, if any, to return.
class ReadAheadStream final : public ReadableStream {
public:
    // Holds at most `chunks` chunks of `chunk_size` bytes (both at least 1).
    // Throws std::system_error when the thread cannot start.
    ReadAheadStream(std::unique_ptr<ReadableStream> inner, std::size_t chunk_size,
                    std::size_t chunks);
    ~ReadAheadStream() override;
    ReadAheadStream(const ReadAheadStream&) = delete;
    ReadAheadStream& operator=(const ReadAheadStream&) = delete;

    // Blocks until read-ahead bytes, the end or the inner error is there.
    std::size_t Read(std::span<std::byte> buffer) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace aw
