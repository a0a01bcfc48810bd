#include "updates/platform/File.h"

#include <fcntl.h>

namespace aw {

// Each platform's Open takes these POSIX open flags: the Windows C library
// has them too.

File File::OpenRead(const std::string& path) {
    return Open(path, O_RDONLY);
}

File File::Create(const std::string& path, FileAccess access) {
    return Open(path, O_RDWR | O_CREAT | O_TRUNC, access);
}

File File::Append(const std::string& path) {
    return Open(path, O_WRONLY | O_CREAT | O_APPEND);
}

File File::OpenOrCreate(const std::string& path) {
    return Open(path, O_RDWR | O_CREAT);
}

}  // namespace aw
