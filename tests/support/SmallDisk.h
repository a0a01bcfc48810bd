#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace aw::test {

// A small file system of its own (a tmpfs) mounted on a folder, for tests of
// a full disk; unmounted, with all it holds, when the object goes. POSIX
// only; mounting takes the administrator's rights.
class SmallDisk {
public:
    // Mounts a file system of `bytes` on `folder` (created when missing).
    // None, with the reason in `why`, when the system refuses the mount.
    static std::unique_ptr<SmallDisk> Mount(const std::string& folder, std::int64_t bytes,
                                            std::string& why);

    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk();

    const std::string& Folder() const noexcept { return folder_; }
    // The bytes still free on it.
    std::int64_t Free() const;
    // Gives the file system `bytes` in all, keeping what it holds. Throws
    // std::runtime_error when the system refuses.
    void Resize(std::int64_t bytes) const;
    // Writes a file "filler" in the folder that leaves `left` bytes free.
    void FillLeaving(std::int64_t left) const;
    // Deletes the filler again.
    void Unfill() const;

private:
    explicit SmallDisk(std::string folder) : folder_(std::move(folder)) {}

    std::string folder_;
};

}  // namespace aw::test
