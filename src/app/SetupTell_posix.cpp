#include <exception>
#include <string>

#include "app/Setup.h"
#include "app/StandardOutput.h"
#include "updates/base/LineEnd.h"

namespace aw::Setup {

namespace {

Alert& Current() noexcept {
    static Alert alert = nullptr;
    return alert;
}

}  // namespace

void SetAlert(Alert alert) noexcept {
    Current() = alert;
}

// Standard error reaches whoever started the launcher from a terminal, or
// the session's log; a player who double-clicked it sees only the box.
void Tell(std::string_view message) noexcept {
    // Two writes, but no other thread exists yet to come between them.
    StandardOutput::WriteError(message);
    StandardOutput::WriteError(LineEnd());
    if (const Alert alert = Current()) {
        try {
            alert(std::string(message));
        } catch (const std::exception&) {
            // The line on standard error stays.
        }
    }
}

}  // namespace aw::Setup
