#pragma once

#include <cstdint>
#include <string>

namespace aw::test {

// Stopping a child as Ctrl+C in its terminal or console stops it. Made before
// the child starts: on Windows the child must share a console with this
// process, which gets one of its own for the object's lifetime when it has
// none.
class ConsoleInterrupt {
public:
    ConsoleInterrupt();
    ~ConsoleInterrupt();
    ConsoleInterrupt(const ConsoleInterrupt&) = delete;
    ConsoleInterrupt& operator=(const ConsoleInterrupt&) = delete;

    // Sends the interrupt to the child `pid`, which was started as the leader
    // of a process group of its own (ProcessStartInfo::NewProcessGroup):
    // SIGINT on POSIX, Ctrl+Break to its group on Windows. Returns "" once
    // sent; otherwise why it cannot be sent from here, for the test to skip
    // with.
    std::string Send(std::int32_t pid) const;

private:
    bool own_console_ = false;
    unsigned long alloc_error_ = 0;  // why no console could be made (Windows)
};

}  // namespace aw::test
