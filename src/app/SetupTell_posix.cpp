#include "app/Setup.h"
#include "app/StandardOutput.h"
#include "updates/base/LineEnd.h"

namespace aw::Setup {

// A desktop without a terminal shows nothing of this; the line still reaches
// whoever started the launcher from one, or the session's log.
void Tell(std::string_view message) noexcept {
    // Two writes, but no other thread exists yet to come between them.
    StandardOutput::WriteError(message);
    StandardOutput::WriteError(LineEnd());
}

}  // namespace aw::Setup
