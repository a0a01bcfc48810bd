/*
 * Reads one variable through getenv, then unsets it.
 */
#include "app/Environment.h"

#include <stdlib.h>

namespace aw::Environment {

std::optional<std::string> Take(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    // Copied before unsetenv, which may invalidate the pointer from getenv.
    std::string taken(value);
    ::unsetenv(name.c_str());
    return taken;
}

}  // namespace aw::Environment
