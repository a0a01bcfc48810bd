// The window mode of a launcher built without Qt (an engine and console
// build): it says so and ends, rather than failing to link.
#include <string>

#include "app/Headless.h"
#include "app/Program.h"
#include "app/StandardOutput.h"
#include "updates/base/LineEnd.h"

namespace aw {

int Program::RunWindow(std::span<const std::string>, const Headless::Options&) {
    StandardOutput::WriteError(
        "this launcher build has no window; --help lists its console options" +
        std::string(LineEnd()));
    return Headless::kExitFailed;
}

// Without the window there is no message box: the line on standard error
// says it.
void Program::Alert(const std::string&) {}

}  // namespace aw
