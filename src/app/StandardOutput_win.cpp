#include "app/StandardOutput.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <string>

namespace aw::StandardOutput {

namespace {

// A console shows bytes in its own code page (850, 1252, ...), which would
// garble every character beyond ASCII of our UTF-8 text: it gets the text as
// UTF-16, bytes that are no UTF-8 shown as U+FFFD.
bool WriteToConsole(HANDLE console, std::string_view text) noexcept {
    try {
        const int size = static_cast<int>(std::min<std::size_t>(text.size(), 1u << 30));
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        wide.resize(static_cast<std::size_t>(
            ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), size)));
        std::wstring_view rest = wide;
        while (!rest.empty()) {
            DWORD written = 0;
            if (!::WriteConsoleW(console, rest.data(), static_cast<DWORD>(rest.size()), &written,
                                 nullptr) ||
                written == 0) {
                break;
            }
            rest.remove_prefix(written);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void WriteTo(DWORD stream, std::string_view text) noexcept {
    // The handle is read for every write: start-up may attach to the parent's
    // console after the first line.
    const HANDLE output = ::GetStdHandle(stream);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    if (::GetConsoleMode(output, &mode) && WriteToConsole(output, text)) {
        return;
    }
    // Pipes and files get the bytes unchanged.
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
