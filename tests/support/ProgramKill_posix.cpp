/*
 * Ends the process by a signal that no handler can catch, leaving no exit code.
 */
#include "support/ProgramKill.h"

#include <csignal>
#include <cstdlib>

namespace aw::test::ProgramKill {

void Now() noexcept {
    std::raise(SIGKILL);
    std::abort();
}

std::optional<std::int32_t> ExitCode() noexcept {
    return std::nullopt;
}

}  // namespace aw::test::ProgramKill
