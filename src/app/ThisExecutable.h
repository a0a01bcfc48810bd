#pragma once

#include <optional>
#include <string>

// The running program's own executable file.
namespace aw::ThisExecutable {

// The full path of the running executable as the system reports it, or none
// when the system does not tell it. Never throws anything but std::bad_alloc.
std::optional<std::string> Path();

}  // namespace aw::ThisExecutable
