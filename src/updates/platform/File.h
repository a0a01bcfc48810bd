#pragma once

#include <cstdint>
#include <span>
#include <stop_token>
#include <string>

#include "updates/base/Streams.h"

namespace aw {

// Who may open a file that is created: whoever the user's defaults let, or
// its owner alone (on Windows the user and the system, whatever the folder
// passes on).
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
    // Creates the file for reading and writing where nothing is at `path`.
    // Anything there, a symbolic link included (also one whose target is
    // missing), is never followed: IoError "<path> already exists". A name
    // whose deletion waits for another program to let go is waited for as
    // FileSystem's changes wait for a held entry (FileSystem.h).
    static File CreateNew(const std::string& path, FileAccess access = FileAccess::Default,
                          const std::stop_token& cancel = {});
    // Deletes the file or symbolic link at `path`, if any (FileSystem::
    // RemoveFile), then CreateNew: a file that replaces another is never
    // written through a link planted at its name. One planted again in
    // between makes it fail.
    static File CreateFresh(const std::string& path, FileAccess access = FileAccess::Default,
                            const std::stop_token& cancel = {});
    // Opens the file for appending, creating it when missing.
    static File Append(const std::string& path);
    // Append that refuses a symbolic link at `path` (on Windows any reparse
    // point) instead of following it: IoError "<path> is a link, which is not
    // followed".
    static File AppendRefusingLink(const std::string& path);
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
    // only for reading (on Windows through a second, writable handle, which
    // waits for a held file as FileSystem's changes do).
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
    // What an open does with a symbolic link at the path's last segment.
    enum class LastLink { Follow, Refuse };

    File(std::string path, std::intptr_t handle) noexcept
        : path_(std::move(path)), handle_(handle) {}
    // Opens with POSIX open flags (O_RDWR, O_CREAT, O_EXCL, ...), which each
    // platform turns into its own; `access` is for a file that is created.
    // An entry already there under O_CREAT | O_EXCL fails with
    // RefuseExisting, a link refused by `link` with RefuseLink; `cancel`
    // stops the wait of such an exclusive create for a name still held.
    static File Open(const std::string& path, int flags, FileAccess access = FileAccess::Default,
                     LastLink link = LastLink::Follow, const std::stop_token& cancel = {});
    // The IoErrors that CreateNew and AppendRefusingLink promise, one text on
    // every platform.
    [[noreturn]] static void RefuseExisting(const std::string& path);
    [[noreturn]] static void RefuseLink(const std::string& path);

    std::string path_;
    std::intptr_t handle_ = -1;  // -1: closed
};

}  // namespace aw
