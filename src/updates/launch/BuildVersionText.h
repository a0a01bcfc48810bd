#pragma once

#include <optional>
#include <string>
#include <string_view>

// The version text that a launcher says of itself, for "--version" and in its
// first log line: its version, marked when the build trusts the development
// key, whose private half is no secret. Another launcher reads that text when
// it asks an installed one for its version.
namespace aw::BuildVersionText {

// What a build that trusts the development key says after its version.
inline constexpr std::string_view kDevelopmentKeyMark = " (development key)";

// `version`, followed by kDevelopmentKeyMark when `development_key`.
std::string Of(std::string_view version, bool development_key);

// The version in `text`, another launcher's version text, when that launcher
// trusts the same kind of key: `text` is a launcher version followed by
// kDevelopmentKeyMark exactly when `development_key`. None otherwise, so that
// a release build never takes a development build for an installed copy of
// itself, nor the other way round.
std::optional<std::string> VersionOf(std::string_view text, bool development_key);

}  // namespace aw::BuildVersionText
