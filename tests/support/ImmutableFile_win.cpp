#include "support/ImmutableFile.h"

#include <windows.h>

#include <utility>

#include "updates/platform/WidePath.h"

namespace aw::test {

// Windows has no such flags; holding the file open refuses the same
// changes, whichever flag was asked for.
ImmutableFile::ImmutableFile(std::string path, Flag) : path_(std::move(path)) {
    const HANDLE file = ::CreateFileW(WidePath(path_).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        held_ = file;
        set_ = true;
    }
}

ImmutableFile::~ImmutableFile() {
    if (set_) {
        ::CloseHandle(held_);
    }
}

}  // namespace aw::test
