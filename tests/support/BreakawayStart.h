#pragma once

#include <cstdint>
#include <string>

namespace aw::test {

// Starts `executable`, with no arguments and this process's environment,
// outside the job that this process runs in (Windows' CREATE_BREAKAWAY_FROM_JOB,
// as crash reporters and embedded browsers start their helpers), and lets go
// of it. Returns its process id. Throws AccessDeniedError when the job allows
// no breakaway, and the other error kinds of Process::Start. A system without
// jobs starts it as it starts any child.
std::int32_t StartBreakingAway(const std::string& executable);

}  // namespace aw::test
