/*
 * Hands out fixed-size buffers as leases and takes them back through the lease's destructor,
 * keeping them on a free list guarded by a mutex.
 */
#include "updates/base/BufferPool.h"

namespace aw {

BufferPool::Lease::~Lease() {
    // A moved-from lease holds no buffer and gives nothing back.
    if (buffer_) {
        pool_->Return(std::move(buffer_));
    }
}

BufferPool& BufferPool::Files() {
    static BufferPool pool(1024 * 1024);
    return pool;
}

BufferPool::Lease BufferPool::Rent() {
    {
        const std::lock_guard guard(lock_);
        if (!free_.empty()) {
            std::unique_ptr<std::byte[]> buffer = std::move(free_.back());
            free_.pop_back();
            return Lease(*this, std::move(buffer));
        }
    }
    // Allocates after the lock is released; the new bytes are uninitialized.
    return Lease(*this, std::make_unique_for_overwrite<std::byte[]>(size_));
}

void BufferPool::Return(std::unique_ptr<std::byte[]> buffer) noexcept {
    const std::lock_guard guard(lock_);
    try {
        free_.push_back(std::move(buffer));
    } catch (const std::bad_alloc&) {
        // Without room to keep it, the buffer is simply freed.
    }
}

}  // namespace aw
