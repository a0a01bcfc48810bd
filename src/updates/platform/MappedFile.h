#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace aw {

// A whole file mapped into memory: its pages come from the file system's
// cache as they are used and go back to it under memory pressure, so a large
// file costs no memory of the process's own. Not copyable.
class MappedFile {
public:
    // Maps the regular file at `path` (an empty one maps nothing). Throws the
    // file system's errors (AccessDeniedError for a file this user may not
    // read), and std::bad_alloc when the address space has no room for it.
    static MappedFile OpenRead(const std::string& path);

    // Makes a new file of `size` bytes at `path` (whatever was there is
    // deleted first, never written through) with its room taken on the disk
    // at once, and maps it for writing. Throws DiskFullError when the disk
    // has no room for it (the file then deleted), the file system's errors,
    // and std::bad_alloc when the address space has no room for it.
    static MappedFile Create(const std::string& path, std::int64_t size);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // The file's bytes; valid while the object lives. A change of the file
    // by another program meanwhile shows here, which the callers' digests
    // of what they build from it catch.
    std::span<const std::byte> Bytes() const noexcept { return {data_, size_}; }
    // The bytes of a file made by Create, to write.
    std::span<std::byte> WritableBytes() const noexcept { return {data_, size_}; }

    // Gives the pages used so far back to the file system's cache (what was
    // written stays written): the process's memory shrinks, and a later use
    // of them takes them from the cache again, or from the disk.
    void Release() const noexcept;

private:
    MappedFile(std::byte* data, std::size_t size) noexcept : data_(data), size_(size) {}
    void Unmap() noexcept;

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace aw
