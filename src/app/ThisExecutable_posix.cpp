#include "app/ThisExecutable.h"

#include <unistd.h>

namespace aw::ThisExecutable {

std::optional<std::string> Path() {
    // readlink says nothing of the link's length, so a result that fills the
    // buffer may be cut: try again with a larger one.
    for (std::size_t size = 1024; size <= 1024 * 1024; size *= 4) {
        std::string path(size, '\0');
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length <= 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace aw::ThisExecutable
