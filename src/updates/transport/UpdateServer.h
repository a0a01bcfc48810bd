#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "updates/format/ChannelFile.h"
#include "updates/transport/Url.h"

// The rules for update server addresses that come from the settings file or a
// signed channel file, their comparison, and the built-in default address.
// Stateless apart from Default, which is built once; safe on any thread.
namespace aw::UpdateServer {

// The longest accepted address, in UTF-16 code units.
inline constexpr std::size_t kMaxLength = 512;

// Why `text` is not an acceptable update address, or none when it is. The
// first broken rule decides: "empty", "longer than 512 characters", "it has
// spaces, control or non-ASCII characters", "not an absolute URL",
// "not an https:// URL", "no host", "it carries a user name", "it has a query
// or fragment". On acceptance `address` is set to the normalised address,
// whose path always ends in "/"; on refusal it is reset to none. Throws
// nothing but std::bad_alloc.
std::optional<std::string> Problem(std::optional<std::string_view> text,
                                   std::optional<Url>& address);

// True when the absolute texts of `a` and `b` are equal, compared ordinally:
// case of scheme and host and an explicit default port make no difference;
// case of the path and a trailing "/" do.
bool Same(const Url& a, const Url& b) noexcept;

// The address that a signed channel file asks the launcher to use, or none.
// Its "updateUrl" member absent or JSON null: none, and `problem` stays none.
// Present but not a string: none, `problem` = "updateUrl is not a string". A
// string that Problem refuses: none, `problem` = "updateUrl \"<text>\": <reason>".
// Throws nothing but std::bad_alloc.
std::optional<Url> FromChannel(const ChannelFile& channel, std::optional<std::string>& problem);

// The built-in update address (an https URL whose path is /updates/), parsed
// on first use. Throws InvalidDataError "built-in update address: <reason>"
// when the build was configured with an address the rules refuse.
const Url& Default();

}  // namespace aw::UpdateServer
