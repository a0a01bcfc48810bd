#pragma once

#include <optional>
#include <string>
#include <string_view>

// SHA-256 digests of local files in the text form of the release data.
namespace aw::Hashing {

// The SHA-256 of the file's whole content as 64 lower-case hexadecimal
// characters, read front to back in one pass. Throws the error kinds of
// Errors.h: FileNotFoundError for a missing file, AccessDeniedError, IoError for
// a read failure or a folder. Never gives a digest of a file it could not read
// to its end.
std::string Sha256File(const std::string& path);

// True exactly when `text` is present and is 64 characters, each '0' to '9' or
// 'a' to 'f'. Upper-case digits are refused: every comparison of digests is
// ordinal, so only one spelling may pass.
bool IsSha256(std::optional<std::string_view> text) noexcept;

}  // namespace aw::Hashing
