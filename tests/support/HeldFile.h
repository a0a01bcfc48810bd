#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace aw::test {

// Another program's read handle on a file, as virus scanners and sync tools
// hold one: sharing only `sharing` (FILE_SHARE_* bits) with other openers, and
// closed by a thread of its own after `hold`, or when the object goes.
// Windows only.
class HeldFile {
public:
    static constexpr std::chrono::milliseconds kUntilGone = std::chrono::hours(24);

    HeldFile(const std::string& path, unsigned long sharing,
             std::chrono::milliseconds hold = kUntilGone);
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Whether the file could be opened.
    bool Open() const noexcept;
    // Up to 64 bytes read through the handle.
    std::string Read() const;

private:
    void* handle_;
    std::jthread closer_;
};

}  // namespace aw::test
