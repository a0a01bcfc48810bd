/*
 * Puts a pipe's writing end in the place of descriptor 1 with dup2, after keeping a duplicate of
 * the old output for the destructor to put back.
 */
#include <unistd.h>

#include <stdexcept>

#include "support/StandardOutputRedirect.h"

namespace aw::test {

struct StandardOutputRedirect::State {
    int reader = -1;
    int saved = -1;
};

StandardOutputRedirect::StandardOutputRedirect() : state_(std::make_unique<State>()) {
    int ends[2];
    if (::pipe(ends) != 0) {
        throw std::runtime_error("no pipe for the standard output");
    }
    state_->reader = ends[0];
    // Without this copy the dup2 below would close the old output for good.
    state_->saved = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
}

StandardOutputRedirect::~StandardOutputRedirect() {
    ::dup2(state_->saved, STDOUT_FILENO);
    ::close(state_->saved);
    CloseReader();
}

void StandardOutputRedirect::CloseReader() noexcept {
    if (state_->reader >= 0) {
        ::close(state_->reader);
        // Keeps the destructor from closing the same number twice.
        state_->reader = -1;
    }
}

}  // namespace aw::test
