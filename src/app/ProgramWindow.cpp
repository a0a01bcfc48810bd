#include "app/Headless.h"
#include "app/Program.h"

namespace aw {

// TEMPORARY, until the window exists: a start that would open it (no
// arguments after the first-run step, or "--window") says how to use the
// console instead and fails. The window work replaces this whole file.
int Program::RunWindow(const Headless::Options&) {
    Headless::Say(Headless::Usage());
    return Headless::kExitFailed;
}

}  // namespace aw
