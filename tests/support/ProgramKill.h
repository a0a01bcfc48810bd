#pragma once

#include <cstdint>
#include <optional>

// A test program's own abrupt end, as a crash or a power cut ends a process:
// no exit handlers, no flushed buffers.
namespace aw::test::ProgramKill {

// Ends the calling process at once.
[[noreturn]] void Now() noexcept;

// What Process::ExitCode gives for a program that Now() ended: none on POSIX,
// where a signal ends it; Windows has no signals and gives the code that
// TerminateProcess was handed.
std::optional<std::int32_t> ExitCode() noexcept;

}  // namespace aw::test::ProgramKill
