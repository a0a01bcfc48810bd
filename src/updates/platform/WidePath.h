#pragma once

#include <string>
#include <string_view>

namespace aw {

// The full path of `path` (UTF-8) with '\' separators, "." and ".." resolved
// (GetFullPathNameW). Throws InvalidDataError for text that is not valid
// UTF-8, and the system's error when the full path cannot be formed. Windows
// only.
std::wstring FullWidePath(std::string_view path);

// `path` (UTF-8) for the wide Win32 file functions: its full path with '\'
// separators, and the "\\?\" prefix (or "\\?\UNC\" for a share) when it is
// longer than the classic limit of MAX_PATH characters allows, so that deep
// folders work without the system's long-path setting. Throws what
// FullWidePath throws. Windows only.
std::wstring WidePath(std::string_view path);

// The full path `full` (with '\' separators) in the form that the wide Win32
// file functions take as it is, past the system's path rules and its length
// limit: after "\\?\", or for a share "\\server\..." as "\\?\UNC\server\...".
// Windows only.
std::wstring VerbatimWidePath(std::wstring_view full);

}  // namespace aw
