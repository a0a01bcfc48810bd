/*
 * Makes an inheritable pipe's writing end the process's standard output handle, and sets the old
 * handle back at the end.
 */
#include <windows.h>

#include <stdexcept>

#include "support/StandardOutputRedirect.h"

namespace aw::test {

struct StandardOutputRedirect::State {
    HANDLE reader = nullptr;
    // Kept open for the object's lifetime, since SetStdHandle records the handle itself and makes
    // no duplicate.
    HANDLE writer = nullptr;
    HANDLE saved = nullptr;
};

StandardOutputRedirect::StandardOutputRedirect() : state_(std::make_unique<State>()) {
    // Inheritable, as a standard handle that children share must be.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!::CreatePipe(&state_->reader, &state_->writer, &inheritable, 0)) {
        throw std::runtime_error("no pipe for the standard output");
    }
    // Borrowed, not duplicated, so the destructor sets it back without closing it.
    state_->saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, state_->writer);
}

StandardOutputRedirect::~StandardOutputRedirect() {
    ::SetStdHandle(STD_OUTPUT_HANDLE, state_->saved);
    ::CloseHandle(state_->writer);
    CloseReader();
}

void StandardOutputRedirect::CloseReader() noexcept {
    if (state_->reader != nullptr) {
        ::CloseHandle(state_->reader);
        // Makes the destructor's call do nothing after an earlier close.
        state_->reader = nullptr;
    }
}

}  // namespace aw::test
