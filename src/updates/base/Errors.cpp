#include "updates/base/Errors.h"

#include <algorithm>

#include "updates/base/Decimal.h"

namespace aw {

FilesInUseException::FilesInUseException(std::vector<std::string> paths)
    : IoError(Message(Sorted(paths))), paths_(std::move(paths)) {}

std::vector<std::string>& FilesInUseException::Sorted(std::vector<std::string>& paths) {
    std::ranges::sort(paths);
    return paths;
}

std::string FilesInUseException::Message(const std::vector<std::string>& paths) {
    std::string message = Decimal(static_cast<std::int64_t>(paths.size()));
    message += paths.size() == 1 ? " file is" : " files are";
    message += " in use by another program and could not be checked (";
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i) {
        message += i == 0 ? "" : ", ";
        message += paths[i];
    }
    message += paths.size() > 3 ? ", \xE2\x80\xA6" : "";  // ", …"
    message += "); close it and repair again";
    return message;
}

void ThrowSystemError(std::error_code code, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += code.message();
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
