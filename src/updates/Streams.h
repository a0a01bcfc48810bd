#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>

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

// Copies `source` into `target` through `buffer` until the source ends,
// checking `cancel` before every read. Returns the number of bytes copied.
std::int64_t CopyStream(ReadableStream& source, WritableStream& target,
                        std::span<std::byte> buffer, const std::stop_token& cancel);

}  // namespace aw
