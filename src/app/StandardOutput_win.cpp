#include "app/StandardOutput.h"

#include <windows.h>

#include <algorithm>

namespace aw::StandardOutput {

namespace {

void WriteTo(DWORD stream, std::string_view text) noexcept {
    // The handle is read for every write: start-up may attach to the parent's
    // console after the first line.
    const HANDLE output = ::GetStdHandle(stream);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return;
    }
    while (!text.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(output, text.data(), chunk, &written, nullptr) || written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

}  // namespace

void Write(std::string_view text) noexcept {
    WriteTo(STD_OUTPUT_HANDLE, text);
}

void WriteError(std::string_view text) noexcept {
    WriteTo(STD_ERROR_HANDLE, text);
}

}  // namespace aw::StandardOutput
