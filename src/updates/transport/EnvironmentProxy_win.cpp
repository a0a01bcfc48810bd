#include "updates/transport/EnvironmentProxy.h"

#include <windows.h>

#include "updates/platform/WideText.h"

namespace aw::EnvironmentProxy {

std::optional<std::string> FromProcess(std::string_view name) {
    const std::wstring wide = WideText::Wide(name);
    // The size with the terminating null: 1 for an empty value, 0 for none.
    const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size <= 1) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
    if (length == 0 || length >= size) {
        return std::nullopt;
    }
    value.resize(length);
    return WideText::Narrow(value);
}

}  // namespace aw::EnvironmentProxy
