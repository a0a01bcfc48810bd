#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The JSON path that messages use to say where a value is: "$" for the
// document, ".name" or "['name']" for a member, "[n]" for an array element.
namespace aw::JsonPath {

// Appends ".name" when `name` is a plain identifier (an ASCII letter or "_",
// then letters, digits or "_"), else "['name']" with ' and \ escaped by a
// backslash and control characters as \u00XX, so that names with dots,
// slashes or spaces stay readable and unambiguous.
void AppendMember(std::string& path, std::string_view name);

// Appends "[index]".
void AppendIndex(std::string& path, std::size_t index);

}  // namespace aw::JsonPath
