#include "app/ConsoleSetup.h"

#include <windows.h>

namespace aw::ConsoleSetup {

void AttachToParent() noexcept {
    // Fails when there is no parent console or one is attached already;
    // either way the lines go where they can.
    ::AttachConsole(ATTACH_PARENT_PROCESS);
}

// WriteFile on a pipe without a reader fails with ERROR_NO_DATA; nothing ends
// the process.
void SurviveClosedOutput() noexcept {}

}  // namespace aw::ConsoleSetup
