#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace aw {

// Every failure the launcher reports on purpose. Messages are lower-case
// sentences naming the path or value concerned; they are shown to players and
// matched by tests, so they are part of the product.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An update the engine will not do: unsigned channel file, lower serial,
// git checkout, another platform, a folder held by another launcher, a link
// inside the client folder that no release made.
class UpdateRefusedException : public Error {
public:
    using Error::Error;
};

// Release data, paths, hashes, sizes or documents that break the rules.
class InvalidDataError : public Error {
public:
    using Error::Error;
};

// A compressed stream that zstd cannot decode; the message is zstd's own text.
class DecompressionError : public Error {
public:
    using Error::Error;
};

// A call made in a state that does not allow it ("nothing is installed").
class InvalidOperationError : public Error {
public:
    using Error::Error;
};

// An argument that no caller should pass (a control character in a path).
class InvalidArgumentError : public Error {
public:
    using Error::Error;
};

// A failure of the disk, of a stream, or an unsuccessful HTTP status.
class IoError : public Error {
public:
    using Error::Error;
};

// A stream that ended before its content was complete.
class EndOfStreamError : public IoError {
public:
    using IoError::IoError;
};

// A file or folder that is not there.
class FileNotFoundError : public IoError {
public:
    using IoError::IoError;
};

// A disk, or the user's quota on it, with no room left for a write. Never a
// network fault: trying the download again cannot make room.
class DiskFullError : public IoError {
public:
    using IoError::IoError;
};

// An HTTP status outside 200..299. ServerError() is true for 500 and above.
class HttpStatusException : public IoError {
public:
    HttpStatusException(const std::string& message, bool server_error)
        : IoError(message), server_error_(server_error) {}
    bool ServerError() const noexcept { return server_error_; }

private:
    bool server_error_;
};

// Installed files that repair could not read because another program holds
// them or access is denied; repair then changes nothing. Paths() are their
// release paths in ordinal order. The message names the count and the first
// three: "1 file is in use by another program and could not be checked (a);
// close it and repair again", with "files are" for more than one and ", …"
// after the third when there are more. When this user may not read them, it
// says so instead: "1 file could not be checked: this user may not read it
// (a); give this user the right to read it, or repair as its owner" ("files",
// "them"); when some of each, "3 files could not be checked (a, b, c): another
// program holds some and this user may not read the others; close that
// program, give this user the right to read them, and repair again".
class FilesInUseException : public IoError {
public:
    // Sorts `paths`; `denied` of them are refused by their rights rather than
    // held. Throws nothing but std::bad_alloc.
    explicit FilesInUseException(std::vector<std::string> paths, std::size_t denied = 0);
    const std::vector<std::string>& Paths() const noexcept { return paths_; }

private:
    // Sorts `paths` in place: the base's message is built before the member.
    static std::vector<std::string>& Sorted(std::vector<std::string>& paths);
    static std::string Message(const std::vector<std::string>& paths, std::size_t denied);

    std::vector<std::string> paths_;
};

// The operating system refused access.
class AccessDeniedError : public Error {
public:
    using Error::Error;
};

// The HTTP client could not talk to the server: connection refused, name
// resolution, TLS, a reset connection.
class HttpRequestError : public Error {
public:
    using Error::Error;
};

// A call of the Windows shell's COM objects that failed with an HRESULT other
// than a refused access or a missing path; Code() is that HRESULT.
class ComError : public Error {
public:
    ComError(const std::string& message, std::int32_t code) : Error(message), code_(code) {}
    std::int32_t Code() const noexcept { return code_; }

private:
    std::int32_t code_;
};

// A cancelled operation. Deliberately not an aw::Error, so that handlers for
// failures never swallow a cancellation.
class OperationCancelledError : public std::runtime_error {
public:
    OperationCancelledError() : std::runtime_error("the operation was cancelled") {}
    using std::runtime_error::runtime_error;
};

// An operation stopped by its own time limit rather than by its caller.
class TimeoutError : public OperationCancelledError {
public:
    using OperationCancelledError::OperationCancelledError;
};

// Throws the error kind that matches a system error code: a missing file or
// folder is FileNotFoundError, a refused access AccessDeniedError, a full
// disk or quota DiskFullError, anything else IoError. The message is `what`, ": " and the system's
// description. This is the one place where system errors become error kinds.
[[noreturn]] void ThrowSystemError(std::error_code code, std::string_view what);

// ThrowSystemError for an errno value.
[[noreturn]] void ThrowErrno(int error_number, std::string_view what);

}  // namespace aw
