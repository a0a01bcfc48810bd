/*
 * Maps each way of opening a file to POSIX flags for the platform's Open, and words the two
 * refusals that platforms share.
 */
#include "updates/platform/File.h"

#include <fcntl.h>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {

// Each platform's Open takes these POSIX open flags: the Windows C library
// has them too.

File File::OpenRead(const std::string& path) {
    return Open(path, O_RDONLY);
}

File File::Create(const std::string& path, FileAccess access) {
    return Open(path, O_RDWR | O_CREAT | O_TRUNC, access);
}

File File::CreateNew(const std::string& path, FileAccess access, const std::stop_token& cancel) {
    // O_EXCL joins the check and the creation in one step, so of two processes creating the same
    // name only one succeeds.
    return Open(path, O_RDWR | O_CREAT | O_EXCL, access, LastLink::Refuse, cancel);
}

File File::CreateFresh(const std::string& path, FileAccess access, const std::stop_token& cancel) {
    FileSystem::RemoveFile(path, cancel);
    return CreateNew(path, access, cancel);
}

File File::Append(const std::string& path) {
    return Open(path, O_WRONLY | O_CREAT | O_APPEND);
}

File File::AppendRefusingLink(const std::string& path) {
    return Open(path, O_WRONLY | O_CREAT | O_APPEND, FileAccess::Default, LastLink::Refuse);
}

void File::RefuseExisting(const std::string& path) {
    throw IoError(path + " already exists");
}

void File::RefuseLink(const std::string& path) {
    throw IoError(path + " is a link, which is not followed");
}

File File::OpenOrCreate(const std::string& path) {
    // Without O_TRUNC, writing starts over the old bytes: 3 bytes written at the start of a
    // 10-byte file leave its length at 10.
    return Open(path, O_RDWR | O_CREAT);
}

}  // namespace aw
