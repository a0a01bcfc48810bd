/*
 * Mounts a tmpfs with the mount system call, so that a test can run it nearly full. Mount is the
 * one way to get an object, and the destructor detaches the file system again. The object keeps
 * nothing but the folder's path: free space is asked of the kernel at each call, so it stays right
 * after Resize or other writes.
 */
#include "support/SmallDisk.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {

namespace {

// Such as "size=1048576,mode=0755". Resize passes the same text, so a remount keeps the mode.
std::string SizeOption(std::int64_t bytes) {
    return "size=" + std::to_string(bytes) + ",mode=0755";
}

}  // namespace

std::unique_ptr<SmallDisk> SmallDisk::Mount(const std::string& folder, std::int64_t bytes,
                                            std::string& why) {
    FileSystem::CreateDirectories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, SizeOption(bytes).c_str()) != 0) {
        why = "cannot mount a tmpfs on " + folder + ": " + std::strerror(errno) +
              " (mounting takes the administrator's rights)";
        return nullptr;
    }
    // The constructor is private, out of std::make_unique's reach.
    return std::unique_ptr<SmallDisk>(new SmallDisk(folder));
}

// MNT_DETACH takes the mount off the folder even while a file on it is open, where a plain unmount
// would fail as busy.
SmallDisk::~SmallDisk() {
    ::umount2(folder_.c_str(), MNT_DETACH);
}

std::int64_t SmallDisk::Free() const {
    struct statvfs volume {};
    if (::statvfs(folder_.c_str(), &volume) != 0) {
        throw std::runtime_error("statvfs " + folder_ + ": " + std::strerror(errno));
    }
    // f_bavail counts blocks of f_frsize bytes: 256 blocks of 4096 give 1048576.
    return static_cast<std::int64_t>(volume.f_bavail * volume.f_frsize);
}

void SmallDisk::Resize(std::int64_t bytes) const {
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, SizeOption(bytes).c_str()) != 0) {
        throw std::runtime_error("remount " + folder_ + ": " + std::strerror(errno));
    }
}

void SmallDisk::FillLeaving(std::int64_t left) const {
    // With 1048576 bytes free and `left` 4096, the filler takes 1044480. When `left` or less is
    // free already, no file is written.
    const std::int64_t size = Free() - left;
    if (size > 0) {
        File filler = File::CreateFresh(FileSystem::Join(folder_, "filler"));
        const std::vector<std::byte> block(static_cast<std::size_t>(size), std::byte{0x5a});
        filler.Write(block);
        filler.Close();
    }
}

void SmallDisk::Unfill() const {
    FileSystem::RemoveFile(FileSystem::Join(folder_, "filler"));
}

}  // namespace aw::test
