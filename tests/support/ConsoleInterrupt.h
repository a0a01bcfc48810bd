#pragma once

#include <cstdint>
#include <string>

// Stopping a child as Ctrl+C in its terminal or console stops it.
namespace aw::test::ConsoleInterrupt {

// Sends the interrupt to the child `pid`, which was started as the leader of
// a process group of its own (ProcessStartInfo::NewProcessGroup): SIGINT on
// POSIX, Ctrl+Break to its group on Windows, which reaches only a child that
// shares this process's console. Returns "" once sent; otherwise why it
// cannot be sent from here, for the test to skip with.
std::string Send(std::int32_t pid);

}  // namespace aw::test::ConsoleInterrupt
