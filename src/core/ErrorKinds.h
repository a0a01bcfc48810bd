#pragma once

#include <exception>
#include <string>

#include "updates/base/Errors.h"

namespace aw {

// True when `error` is of one of the `Kinds` (or of a kind derived from one).
// Throws nothing.
template <class Kind, class... Rest>
bool IsAnyOf(const std::exception_ptr& error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const Kind&) {
        return true;
    } catch (...) {
    }
    if constexpr (sizeof...(Rest) > 0) {
        return IsAnyOf<Rest...>(error);
    } else {
        return false;
    }
}

// True for the disk's and the system's refusals: IoError (and its kinds) and
// AccessDeniedError.
inline bool IsDiskRefusal(const std::exception_ptr& error) noexcept {
    return IsAnyOf<IoError, AccessDeniedError>(error);
}

// True for what keeps a file on this PC from being read or used: the disk's
// refusals and invalid data (a damaged state file).
inline bool IsLocalFileFault(const std::exception_ptr& error) noexcept {
    return IsDiskRefusal(error) || IsAnyOf<InvalidDataError>(error);
}

// The message of `error` (what()); "unknown error" for what is no
// std::exception.
inline std::string MessageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace aw
