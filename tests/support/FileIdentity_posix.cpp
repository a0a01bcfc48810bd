/*
 * Asks lstat for the inode, so a final symbolic link answers for itself.
 */
#include "support/FileIdentity.h"

#include <sys/stat.h>

namespace aw::test {

std::uint64_t FileIdentity(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_ino) : 0;
}

}  // namespace aw::test
