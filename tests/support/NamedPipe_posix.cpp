/*
 * Makes the pipe with mkfifo and turns a failure into text with the path and errno's message.
 */
#include "support/NamedPipe.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace aw::test {

std::optional<std::string> MakeNamedPipe(const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) {
        return "mkfifo " + path + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace aw::test
