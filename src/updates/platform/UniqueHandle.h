#pragma once

#include <cstdint>
#include <utility>

namespace aw {

// Sole owner of a Windows kernel handle (a process, a job, a pipe end, a file,
// an event), closed when the owner goes. Both of the system's "no handle"
// values, null and INVALID_HANDLE_VALUE, count as none. Windows only; POSIX
// descriptors have UniqueFd.
class UniqueHandle {
public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(void* handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    void* Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept {
        return handle_ != nullptr && handle_ != reinterpret_cast<void*>(std::intptr_t{-1});
    }
    // Closes the held handle (CloseHandle) and holds `handle` instead.
    void Reset(void* handle = nullptr) noexcept;

private:
    void* handle_ = nullptr;
};

}  // namespace aw
