#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <utility>

namespace aw {

// A source of bytes read front to back.
class ReadableStream {
public:
    virtual ~ReadableStream() = default;
    // Reads up to buffer.size() bytes and returns how many it read; 0 only at
    // the end of the stream (or for an empty buffer). Throws the stream's errors.
    virtual std::size_t Read(std::span<std::byte> buffer) = 0;
};

// A sink of bytes written front to back.
class WritableStream {
public:
    virtual ~WritableStream() = default;
    // Writes every byte of `data` or throws.
    virtual void Write(std::span<const std::byte> data) = 0;
    // Passes on whatever the stream buffers itself.
    virtual void Flush() {}
};

// A readable stream over bytes it does not own.
class MemoryReadStream final : public ReadableStream {
public:
    explicit MemoryReadStream(std::span<const std::byte> data) noexcept : data_(data) {}
    std::size_t Read(std::span<std::byte> buffer) override;

private:
    std::span<const std::byte> data_;
};

// A readable stream that looks at `cancel` before every read of the stream it
// owns, so that a reader deep inside a library (a tar reader over a decoder
// over a file) ends promptly when its operation is cancelled. Read throws
// OperationCancelledError once `cancel` has stopped, and what the inner
// stream throws.
class CancellableStream final : public ReadableStream {
public:
    CancellableStream(std::unique_ptr<ReadableStream> inner, std::stop_token cancel) noexcept
        : inner_(std::move(inner)), cancel_(std::move(cancel)) {}
    std::size_t Read(std::span<std::byte> buffer) override;

private:
    std::unique_ptr<ReadableStream> inner_;
    std::stop_token cancel_;
};

// Copies `source` into `target` through `buffer` until the source ends,
// checking `cancel` before every read. Returns the number of bytes copied.
std::int64_t CopyStream(ReadableStream& source, WritableStream& target, std::span<std::byte> buffer,
                        const std::stop_token& cancel);

}  // namespace aw
