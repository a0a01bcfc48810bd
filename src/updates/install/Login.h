#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "updates/format/ChannelFile.h"
#include "updates/format/LoginFile.h"
#include "updates/format/LoginValues.h"
#include "updates/format/RawJson.h"

// The login values file ".aw/login.json" of a client folder: the values that
// the signed channel file carries for each client version, copied where the
// game client reads them. Stateless; `folder` is always the client folder.
namespace aw::Login {

// The longest build text.
inline constexpr std::size_t kMaxBuildLength = 128;

// folder, ".aw", "login.json", joined with the platform's separator.
std::string FilePath(std::string_view folder);

// True when `text` is 1 to 8 ASCII digits.
bool IsClientVersion(std::string_view text) noexcept;

// True when `text` is 1 to 128 characters, each from 0x20 to 0x7E.
bool IsBuild(std::string_view text) noexcept;

// The first rule that the pair breaks, or none: `"<version>" is not a client
// version (digits)`, "<version>: no values", "<version>: the build is not 1 to
// 128 printable ASCII characters", "<version>: the assets hash is not 64
// lowercase hex digits".
std::optional<std::string> Problem(std::string_view version,
                                   const std::optional<LoginValues>& values);

// The channel's raw "login" value as a map in ordinal order of the client
// versions. A version's "build" or "assetsHash" that is missing or not a
// string counts as empty; further members are ignored. Throws
// InvalidDataError with the first problem: "login is not an object" (none
// included), `"<name>" is not a client version (digits)`, "<name> is there
// twice", "<name>: not an object", or Problem's message.
std::map<std::string, LoginValues> Parse(const std::optional<RawJson>& login);

// The parsed login.json, or none when it is missing, cannot be read or is not
// a valid LoginFile. Throws nothing but std::bad_alloc.
std::optional<LoginFile> Read(std::string_view folder);

// Brings login.json up to date with `channel` and returns the line to log, or
// none when there is nothing to say. Never acts on a channel whose serial is
// below the file's; leaves the file alone when the channel's values are
// refused; deletes it when the channel has none; rewrites it (durably, through
// a ".new" file) only when its bytes change. Throws the file system's errors
// (IoError and its kinds, AccessDeniedError) for the deletion or the write.
std::optional<std::string> Apply(std::string_view folder, const ChannelFile& channel);

}  // namespace aw::Login
