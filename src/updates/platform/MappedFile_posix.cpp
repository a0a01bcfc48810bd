#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>

#include "updates/base/Errors.h"
#include "updates/platform/MappedFile.h"
#include "updates/platform/UniqueFd.h"

namespace aw {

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
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Get(), 0);
    if (data == MAP_FAILED) {
        if (errno == ENOMEM) {
            throw std::bad_alloc();
        }
        ThrowErrno(errno, path);
    }
    return MappedFile(static_cast<const std::byte*>(data), size);
}

void MappedFile::Release() const noexcept {
    if (data_ != nullptr) {
        // A private mapping that was only read holds nothing of its own:
        // dropped pages come back from the file.
        ::madvise(const_cast<std::byte*>(data_), size_, MADV_DONTNEED);
    }
}

void MappedFile::Unmap() noexcept {
    if (data_ != nullptr) {
        ::munmap(const_cast<std::byte*>(data_), size_);
        data_ = nullptr;
        size_ = 0;
    }
}

}  // namespace aw
