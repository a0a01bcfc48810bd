#include "updates/platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw::UserFolders {

namespace {

// The home folder of the user database's entry for this process's user.
std::string DatabaseHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    int result;
    while ((result = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) ==
           ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (result != 0) {
        ThrowErrno(result, "getpwuid_r");
    }
    if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        throw InvalidOperationError("this user has no home folder");
    }
    return found->pw_dir;
}

}  // namespace

std::string Home() {
    // HOME wins, as it does for every other program of the session.
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) : DatabaseHome();
}

std::string LocalApplicationData() {
    // The base directory rules: a relative value is no value, and menus look
    // only where a full one points.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && *data_home == '/') {
        return data_home;
    }
    return FileSystem::Join(FileSystem::Join(Home(), ".local"), "share");
}

}  // namespace aw::UserFolders
