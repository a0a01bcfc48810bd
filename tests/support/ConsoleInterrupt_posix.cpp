#include <signal.h>

#include <cstring>

#include "support/ConsoleInterrupt.h"

namespace aw::test::ConsoleInterrupt {

std::string Send(std::int32_t pid) {
    if (::kill(pid, SIGINT) != 0) {
        return std::string("kill: ") + std::strerror(errno);
    }
    return "";
}

}  // namespace aw::test::ConsoleInterrupt
