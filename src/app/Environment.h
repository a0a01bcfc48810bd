#pragma once

#include <optional>
#include <string>

// This process's environment variables.
namespace aw::Environment {

// The value of the variable `name` (none when it is not set), which is then
// removed from this process's environment, so that no process started from
// here inherits it. Call it before any other thread starts: the environment
// is shared by the whole process. Throws nothing but std::bad_alloc.
std::optional<std::string> Take(const std::string& name);

}  // namespace aw::Environment
