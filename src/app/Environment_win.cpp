#include "app/Environment.h"

#include <stdlib.h>
#include <windows.h>

#include "updates/platform/WideText.h"

namespace aw::Environment {

std::optional<std::string> Take(const std::string& name) {
    const std::wstring wide_name = WideText::Wide(name);
    const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(length < size ? length : 0);
    // Both copies: processes start from the system's block, the C runtime
    // reads its own.
    ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    ::_wputenv_s(wide_name.c_str(), L"");
    return WideText::Narrow(value);
}

}  // namespace aw::Environment
