#include "app/ThisExecutable.h"

#include <windows.h>

#include "updates/platform/WideText.h"

namespace aw::ThisExecutable {

std::optional<std::string> Path() {
    // A result that fills the buffer may be cut: try again with a larger one.
    for (DWORD size = MAX_PATH; size <= 32768 * 4; size *= 4) {
        std::wstring path(size, L'\0');
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < size) {
            path.resize(length);
            return WideText::Narrow(path);
        }
    }
    return std::nullopt;
}

}  // namespace aw::ThisExecutable
