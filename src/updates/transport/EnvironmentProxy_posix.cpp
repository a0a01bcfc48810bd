/*
 * Looks the variable up with getenv and copies its value, since later environment changes may
 * invalidate the pointer.
 */
#include "updates/transport/EnvironmentProxy.h"

#include <cstdlib>

namespace aw::EnvironmentProxy {

std::optional<std::string> FromProcess(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace aw::EnvironmentProxy
