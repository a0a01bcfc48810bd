/*
 * Finds the user behind an entry or behind this process and puts a name to the id. Both queries
 * compare or use the effective user and end in the same lookup, which falls back to the number.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "updates/base/Decimal.h"
#include "updates/platform/FileOwner.h"

namespace aw::FileOwner {

namespace {

std::string NameOf(uid_t user) {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 for an id without an entry, leaving `found` null.
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    return "uid " + Decimal(static_cast<std::int64_t>(user));
}

}  // namespace

std::optional<std::string> OtherThanMe(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || status.st_uid == ::geteuid()) {
        return std::nullopt;
    }
    return NameOf(status.st_uid);
}

std::string Me() {
    return NameOf(::geteuid());
}

}  // namespace aw::FileOwner
