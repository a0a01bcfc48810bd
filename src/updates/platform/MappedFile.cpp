/*
 * Moves hand the mapping over and leave the source null and empty, so that only one object unmaps
 * it.
 */
#include "updates/platform/MappedFile.h"

#include <utility>

namespace aw {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Without this check, a self-move would unmap the very pages it keeps.
    if (this != &other) {
        Unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    Unmap();
}

}  // namespace aw
