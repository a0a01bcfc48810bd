#include "app/ConsoleSetup.h"

#include <signal.h>

namespace aw::ConsoleSetup {

void AttachToParent() noexcept {}

void SurviveClosedOutput() noexcept {
    // Processes started from here get every signal's default back
    // (Process resets them), so the client does not inherit this.
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace aw::ConsoleSetup
