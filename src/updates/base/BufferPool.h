#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace aw {

// Reusable byte buffers of one size, so that a pass over thousands of files
// allocates as many buffers as run at once rather than one per file. Safe
// for any number of threads.
class BufferPool {
public:
    // A buffer taken from the pool; it goes back when the lease ends.
    class Lease {
    public:
        Lease(BufferPool& pool, std::unique_ptr<std::byte[]> buffer) noexcept
            : pool_(&pool), buffer_(std::move(buffer)) {}
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        std::span<std::byte> Bytes() const noexcept { return {buffer_.get(), pool_->size_}; }

    private:
        BufferPool* pool_;
        std::unique_ptr<std::byte[]> buffer_;
    };

    explicit BufferPool(std::size_t buffer_size) noexcept : size_(buffer_size) {}
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // The process's pool of 1 MiB buffers for reading whole files.
    static BufferPool& Files();

    // A free buffer, or a new one when none is free. Throws std::bad_alloc.
    Lease Rent();

private:
    void Return(std::unique_ptr<std::byte[]> buffer) noexcept;

    const std::size_t size_;
    std::mutex lock_;
    std::vector<std::unique_ptr<std::byte[]>> free_;
};

}  // namespace aw
