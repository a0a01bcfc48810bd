#include "updates/platform/UniqueHandle.h"

#include <windows.h>

namespace aw {

// A failing close leaves nothing to do: the handle is gone either way.
void UniqueHandle::Reset(void* handle) noexcept {
    if (*this) {
        ::CloseHandle(handle_);
    }
    handle_ = handle;
}

}  // namespace aw
