#include <windows.h>

#include <exception>

#include "app/Setup.h"
#include "app/StandardOutput.h"
#include "updates/base/LineEnd.h"
#include "updates/platform/WideText.h"

namespace aw::Setup {

// Windows has a message box of its own, which Tell shows.
void SetAlert(Alert) noexcept {}

void Tell(std::string_view message) noexcept {
    // Two writes, but no other thread exists yet to come between them.
    StandardOutput::WriteError(message);
    StandardOutput::WriteError(LineEnd());
    try {
        // No owner window: the first start has none. 0x10 is MB_OK | MB_ICONERROR.
        ::MessageBoxW(nullptr, WideText::Wide(message).c_str(), L"Ashfen Warden", 0x10);
    } catch (const std::exception&) {
        // A message that cannot be shown leaves the line on standard error.
    }
}

}  // namespace aw::Setup
