#include <signal.h>

#include <cerrno>
#include <cstring>

#include "support/ConsoleInterrupt.h"

namespace aw::test {

// A terminal's Ctrl+C is SIGINT to its foreground processes: no set-up.
ConsoleInterrupt::ConsoleInterrupt() = default;
ConsoleInterrupt::~ConsoleInterrupt() = default;

std::string ConsoleInterrupt::Send(std::int32_t pid) const {
    if (::kill(pid, SIGINT) != 0) {
        return std::string("kill: ") + std::strerror(errno);
    }
    return "";
}

}  // namespace aw::test
