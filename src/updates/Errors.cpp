/*
 * Turns system error codes into the program's exception types, with the caller's text before the
 * system's message.
 */
#include "updates/Errors.h"

namespace aw {

void ThrowSystemError(std::error_code code, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += code.message();
    // A path that runs through a plain file leads to nothing, so not_a_directory counts as not
    // found.
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory) {
        throw FileNotFoundError(message);
    }
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
        throw AccessDeniedError(message);
    }
    throw IoError(message);
}

void ThrowErrno(int error_number, std::string_view what) {
    ThrowSystemError(std::error_code(error_number, std::generic_category()), what);
}

}  // namespace aw
