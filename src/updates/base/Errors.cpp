/*
 * Words the messages of failures and picks the exception type for system errors. ThrowErrno wraps
 * its number in the generic category and hands over to ThrowSystemError, which tests the code
 * against portable conditions and falls back to IoError. FilesInUseException builds its whole
 * message before the base class is constructed, from the sorted paths and the count of denied
 * ones.
 */
#include "updates/base/Errors.h"

#include <algorithm>
#include <cerrno>

#include "updates/base/Decimal.h"

namespace aw {

// Sorted must run in the base initializer: it orders the parameter itself, which is moved into
// paths_ only afterwards, so message and member agree.
FilesInUseException::FilesInUseException(std::vector<std::string> paths, std::size_t denied)
    : IoError(Message(Sorted(paths), denied)), paths_(std::move(paths)) {}

std::vector<std::string>& FilesInUseException::Sorted(std::vector<std::string>& paths) {
    std::ranges::sort(paths);
    return paths;
}

std::string FilesInUseException::Message(const std::vector<std::string>& paths,
                                         std::size_t denied) {
    std::string listed = "(";
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i) {
        listed += i == 0 ? "" : ", ";
        listed += paths[i];
    }
    listed += paths.size() > 3 ? ", \xE2\x80\xA6)" : ")";  // ", …"
    const bool one = paths.size() == 1;
    const std::string count = Decimal(static_cast<std::int64_t>(paths.size()));
    if (denied == 0) {
        return count + (one ? " file is" : " files are") +
               " in use by another program and could not be checked " + listed +
               "; close it and repair again";
    }
    // A refused right is no program in the way: closing one would not help.
    if (denied >= paths.size()) {
        const std::string it = one ? "it" : "them";
        return count + (one ? " file" : " files") +
               " could not be checked: this user may not read " + it + " " + listed +
               "; give this user the right to read " + it + ", or repair as " +
               (one ? "its owner" : "their owner");
    }
    // Reached only with some but not all paths denied, so there are at least two and the plural is
    // right.
    return count + " files could not be checked " + listed +
           ": another program holds some and this user may not read the others; close that "
           "program, give this user the right to read them, and repair again";
}

namespace {

// A user's quota is as full as a disk to the player; the C++ library has no
// name for it.
bool IsQuotaExceeded(std::error_code code) {
#ifdef EDQUOT
    // The number means this error only within the generic category.
    return code.category() == std::generic_category() && code.value() == EDQUOT;
#else
    static_cast<void>(code);
    return false;
#endif
}

}  // namespace

void ThrowSystemError(std::error_code code, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += code.message();
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory) {
        throw FileNotFoundError(message);
    }
    // AccessDeniedError is not an IoError, so a handler for IoError does not catch it.
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
        throw AccessDeniedError(message);
    }
    if (code == std::errc::no_space_on_device || IsQuotaExceeded(code)) {
        throw DiskFullError(message);
    }
    throw IoError(message);
}

void ThrowErrno(int error_number, std::string_view what) {
    ThrowSystemError(std::error_code(error_number, std::generic_category()), what);
}

}  // namespace aw
