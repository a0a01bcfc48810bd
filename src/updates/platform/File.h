#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "updates/base/Streams.h"

namespace aw {

// Who may open a file that is created: whoever the user's defaults let, or
// its owner alone.
enum class FileAccess { Default, OwnerOnly };

// An open file: a thin owner of the system's handle, unbuffered, never
// inherited by child processes. Other openers may read, write, rename or
// delete the file meanwhile. Errors are the error kinds of Errors.h, with the path in the message.
class File final : public ReadableStream, public WritableStream {
public:
    // Opens an existing file for reading.
    static File OpenRead(const std::string& path);
    // Creates the file, or empties an existing one, for reading and writing.
    // With OwnerOnly, an existing file loses every right but its owner's.
    static File Create(const std::string& path, FileAccess access = FileAccess::Default);
    // Opens the file for appending, creating it when missing.
    static File Append(const std::string& path);
    // Opens the file for reading and writing, creating it when missing,
    // keeping what it holds.
    static File OpenOrCreate(const std::string& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override;

    std::size_t Read(std::span<std::byte> buffer) override;
    void Write(std::span<const std::byte> data) override;

    // Flushes the file's data to the disk (fsync), also for a file opened
    // only for reading.
    void Sync();
    // The file's current length.
    std::int64_t Length() const;
    // Tells the system that the file is read once from start to end.
    void AdviseSequential() noexcept;
    // Closes the file, reporting a failure of the close. The destructor closes
    // too, silently.
    void Close();

    const std::string& Path() const noexcept { return path_; }
    // The platform's handle: a file descriptor, or a Windows HANDLE.
    std::intptr_t Handle() const noexcept { return handle_; }

private:
    File(std::string path, std::intptr_t handle) noexcept
        : path_(std::move(path)), handle_(handle) {}
    // Opens with POSIX open flags (O_RDWR, O_CREAT, ...), which each
    // platform turns into its own; `access` is for a file that is created.
    static File Open(const std::string& path, int flags, FileAccess access = FileAccess::Default);

    std::string path_;
    std::intptr_t handle_ = -1;  // -1: closed
};

}  // namespace aw
