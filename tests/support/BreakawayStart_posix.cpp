/*
 * Passes the start on to Process::StartDetached, with nothing set but the executable.
 */
#include "support/BreakawayStart.h"

#include "updates/platform/Process.h"

namespace aw::test {

std::int32_t StartBreakingAway(const std::string& executable) {
    ProcessStartInfo info;
    info.Executable = executable;
    return Process::StartDetached(info);
}

}  // namespace aw::test
