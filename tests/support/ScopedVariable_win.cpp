#include <stdlib.h>
#include <windows.h>

#include "support/ScopedVariable.h"
#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"

namespace aw::test {

// Both copies: processes start from the system's block, the C runtime reads
// its own.
void ScopedVariable::Set(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wide_name = WideText::Wide(name);
    const std::wstring wide_value = value ? WideText::Wide(*value) : L"";
    if (!::SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr)) {
        WindowsError::ThrowLast(name);
    }
    ::_wputenv_s(wide_name.c_str(), wide_value.c_str());
}

}  // namespace aw::test
