#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/MappedFile.h"
#include "updates/platform/UniqueFd.h"

namespace aw {

namespace {

std::byte* Map(int file, std::size_t size, int protection, int flags, const std::string& path) {
    void* data = ::mmap(nullptr, size, protection, flags, file, 0);
    if (data == MAP_FAILED) {
        if (errno == ENOMEM) {
            throw std::bad_alloc();
        }
        ThrowErrno(errno, path);
    }
    return static_cast<std::byte*>(data);
}

}  // namespace

MappedFile MappedFile::OpenRead(const std::string& path) {
    UniqueFd file;
    do {
        file.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    } while (!file && errno == EINTR);
    if (!file) {
        ThrowErrno(errno, path);
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) {
        ThrowErrno(errno, path);
    }
    if (!S_ISREG(status.st_mode)) {
        throw IoError(path + ": not a regular file");
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) {
        return MappedFile(nullptr, 0);
    }
    return MappedFile(Map(file.Get(), size, PROT_READ, MAP_PRIVATE, path), size);
}

MappedFile MappedFile::Create(const std::string& path, std::int64_t size) {
    FileSystem::RemoveFile(path);
    UniqueFd file;
    do {
        file.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    } while (!file && errno == EINTR);
    if (!file) {
        ThrowErrno(errno, path);
    }
    try {
        if (size == 0) {
            return MappedFile(nullptr, 0);
        }
        // Every block now: a full disk shows here, not as a fault in the
        // middle of writing through the mapping.
        if (const int error = ::posix_fallocate(file.Get(), 0, size); error != 0) {
            ThrowErrno(error, path);
        }
        const auto length = static_cast<std::size_t>(size);
        return MappedFile(Map(file.Get(), length, PROT_READ | PROT_WRITE, MAP_SHARED, path),
                          length);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
}

void MappedFile::Release() const noexcept {
    if (data_ != nullptr) {
        // A private mapping that was only read holds nothing of its own, and
        // a shared one's writes are the file's: dropped pages come back from
        // the file.
        ::madvise(data_, size_, MADV_DONTNEED);
    }
}

void MappedFile::Unmap() noexcept {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
}

}  // namespace aw
