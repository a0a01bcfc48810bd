#include "support/ProgramKill.h"

#include <windows.h>

#include <cstdlib>

namespace aw::test::ProgramKill {

namespace {

// The code a killed test program ends with: no program of the tests ends
// with it on its own.
constexpr std::int32_t kKilled = 0x4B494C4C;

}  // namespace

void Now() noexcept {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(kKilled));
    std::abort();
}

std::optional<std::int32_t> ExitCode() noexcept {
    return kKilled;
}

}  // namespace aw::test::ProgramKill
