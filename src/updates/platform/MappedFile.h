#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace aw {

// A whole file mapped read-only into memory: its pages come from the file
// system's cache as they are read and go back to it under memory pressure,
// so a large file costs no memory of the process's own. Not copyable.
class MappedFile {
public:
    // Maps the regular file at `path` (an empty one maps nothing). Throws the
    // file system's errors (AccessDeniedError for a file this user may not
    // read), and std::bad_alloc when the address space has no room for it.
    static MappedFile OpenRead(const std::string& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // The file's bytes; valid while the object lives. A change of the file
    // by another program meanwhile shows here, which the callers' digests
    // of what they build from it catch.
    std::span<const std::byte> Bytes() const noexcept { return {data_, size_}; }

    // Gives the pages read so far back to the file system's cache: the
    // process's memory shrinks, and a later read of them takes them from the
    // cache again, or from the disk.
    void Release() const noexcept;

private:
    MappedFile(const std::byte* data, std::size_t size) noexcept : data_(data), size_(size) {}
    void Unmap() noexcept;

    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace aw
