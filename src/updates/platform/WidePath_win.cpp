#include "updates/platform/WidePath.h"

#include <windows.h>

#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"

namespace aw {

namespace {

// Below this length every file function takes a path as it is; CreateDirectoryW
// keeps 12 characters of MAX_PATH for the 8.3 name inside the folder.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

}  // namespace

std::wstring FullWidePath(std::string_view path) {
    const std::wstring wide = WideText::Wide(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            WindowsError::ThrowLast(path);
        }
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // the size it needs, with its terminating NUL
    }
}

std::wstring WidePath(std::string_view path) {
    if (path.starts_with(R"(\\?\)")) {
        return WideText::Wide(path);
    }
    std::wstring full = FullWidePath(path);
    if (full.size() < kClassicLimit) {
        return full;
    }
    return VerbatimWidePath(full);
}

std::wstring VerbatimWidePath(std::wstring_view full) {
    if (full.starts_with(LR"(\\)")) {
        return LR"(\\?\UNC\)" + std::wstring(full.substr(2));
    }
    return LR"(\\?\)" + std::wstring(full);
}

}  // namespace aw
