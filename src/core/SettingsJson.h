#pragma once

#include <span>
#include <string_view>

#include "core/LauncherSettings.h"
#include "updates/base/Bytes.h"
#include "updates/base/LineEnd.h"

// The JSON form of launcher.json: one object with "installFolder" and
// "updateUrl", in that order, each left out when it is none; no "schema".
// Stateless; safe on any thread.
namespace aw::SettingsJson {

// Parses a whole UTF-8 document. Member names match ignoring ASCII case only
// ("UPDATEURL" is "updateUrl"; a non-ASCII letter never stands in for an ASCII
// one), the later of two matching members wins, and unknown members are
// skipped whatever their value. A member's value is a string or null (none).
// Throws InvalidDataError "empty LauncherSettings" for the literal null, and
// "not a valid LauncherSettings: <problem> at <path> (line L, byte B)" for
// anything else refused: an empty document, comments, trailing commas, a
// byte-order mark, invalid UTF-8, a document that is not an object, a member
// of another type.
LauncherSettings Read(std::span<const std::byte> json);

// The document of `settings` with two spaces of indent, `line_end` between
// lines and none at the end; "{}" when both members are none. Non-ASCII
// characters and & ' + < > ` are written as \u escapes. Throws nothing but
// std::bad_alloc.
Bytes Write(const LauncherSettings& settings, std::string_view line_end = LineEnd());

}  // namespace aw::SettingsJson
