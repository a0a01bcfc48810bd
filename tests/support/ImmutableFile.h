#pragma once

#include <string>

namespace aw::test {

// Marks a file immutable while the object lives, so that nobody, not even
// root, may delete, rename or change it: a file that a test cannot delete.
// Needs the right to set the flag (root has it) and a file system that keeps
// it (ext4 does). Windows has no such flag: there the object holds the file
// open and shares it for reading only, which refuses the same changes.
class ImmutableFile {
public:
    // The flag to set: with AppendOnly the file may still grow and a folder
    // take new entries, but neither is renamed or deleted.
    enum class Flag { Immutable, AppendOnly };

    // Tries to set the flag on the existing file (or folder) at `path`.
    explicit ImmutableFile(std::string path, Flag flag = Flag::Immutable);
    // Clears the flag again, so that the file can go with its folder.
    ~ImmutableFile();
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    // True when the flag is set; false when this system or user cannot set it.
    bool IsSet() const noexcept { return set_; }

private:
    std::string path_;
    int flag_ = 0;  // POSIX: the flag's bit
    bool set_ = false;
    void* held_ = nullptr;  // Windows: the handle that holds the file
};

}  // namespace aw::test
