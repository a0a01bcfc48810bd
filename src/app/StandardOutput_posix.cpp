#include "app/StandardOutput.h"

#include <unistd.h>

#include <cerrno>

namespace aw::StandardOutput {

void Write(std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t count = ::write(STDOUT_FILENO, text.data(), text.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

}  // namespace aw::StandardOutput
