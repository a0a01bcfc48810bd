/*
 * Sends text straight to the process's output descriptors, repeating the call until every byte is
 * written or the descriptor takes no more.
 */
#include "app/StandardOutput.h"

#include <unistd.h>

#include <cerrno>

namespace aw::StandardOutput {

namespace {

void WriteTo(int descriptor, std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t count = ::write(descriptor, text.data(), text.size());
        // A signal interrupted the call before it wrote anything, so the same bytes are tried
        // again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

}  // namespace

void Write(std::string_view text) noexcept {
    WriteTo(STDOUT_FILENO, text);
}

void WriteError(std::string_view text) noexcept {
    WriteTo(STDERR_FILENO, text);
}

}  // namespace aw::StandardOutput
