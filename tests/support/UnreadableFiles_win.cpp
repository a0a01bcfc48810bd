/*
 * Opens each listed file with a share mode of 0 and keeps the handles until destruction, so that
 * other opens for reading fail meanwhile.
 */
#include "support/UnreadableFiles.h"

#include <windows.h>

#include <stdexcept>

#include "updates/platform/WidePath.h"

namespace aw::test {

UnreadableFiles::UnreadableFiles(const std::string&, std::vector<std::string> paths) {
    for (const std::string& path : paths) {
        const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // No destructor runs for an object whose constructor throws, so the handles taken so
            // far are closed here.
            for (void* held : held_) {
                ::CloseHandle(held);
            }
            throw std::runtime_error("cannot hold " + path);
        }
        held_.push_back(file);
    }
}

UnreadableFiles::~UnreadableFiles() {
    for (void* held : held_) {
        ::CloseHandle(held);
    }
}

bool UnreadableFiles::ByRights() noexcept {
    return false;
}

}  // namespace aw::test
