#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updates/base/Bytes.h"
#include "updates/format/ChannelFile.h"
#include "updates/format/DeltaManifest.h"
#include "updates/format/InstalledState.h"
#include "updates/format/Journal.h"
#include "updates/format/LoginFile.h"
#include "updates/format/Manifest.h"
#include "updates/format/SignatureFile.h"

// The JSON form of every update file: the channel file, its signature file,
// manifests and delta manifests from the server; installed.json, journal.json,
// login.json and skip.json (a std::vector<std::string>) in a client folder.
// These are the only types T that Read and Write take. Both are stateless and
// may run on any number of threads at once.
namespace aw::Format {

// Parses a whole UTF-8 document as a T.
//
// Keys match exactly, case included; members a record lacks are skipped
// whatever their value; a missing member keeps its default (0, false, empty,
// none, the zero date-time). Null gives none (or empty) for strings, maps,
// lists, records, optional booleans and raw values, and is refused for
// integers, booleans and date-times. Null as a map value or a list element is
// refused as well: no file gives it a meaning, and the records hold plain
// values there. A key given twice: the later value counts; a map entry keeps
// the place of its first occurrence. Integers are JSON numbers without
// fraction or exponent within the member's range. The document is exactly one
// value with white space around it, without byte-order mark, comments or
// trailing commas, nested at most 64 levels, in valid UTF-8 whose \u escapes
// leave no lone surrogate.
//
// Throws InvalidDataError: "empty <T>" when the document is the literal null;
// "not a valid <T>: <problem> at <JSON path> (line L, byte B)" for anything
// the rules refuse, with the path as $ for the document, .name or ['name']
// for members, [n] for array elements, and L and B counted from 1 (B is the
// byte within the line where the offending token starts). <T> is the record's
// name, and "List`1" for the skip list.
template <class T>
T Read(std::span<const std::byte> json);

// The document of `value` as UTF-8 without byte-order mark: two spaces per
// level, every member and element on its own line, `line_end` ("\n" or
// "\r\n") between lines and none at the end; members in declared order, those
// that are none left out; maps in their own order. The same value always
// gives the same bytes. A string holding bytes that are not valid UTF-8 is
// written with U+FFFD in their place. Throws nothing but std::bad_alloc.
template <class T>
Bytes Write(const T& value, std::string_view line_end);

// Write with this build's platform's line end.
template <class T>
Bytes Write(const T& value);

}  // namespace aw::Format
