#pragma once

#include <memory>

namespace aw::test {

// Points this process's standard output at a new pipe for the object's
// lifetime, then back at what it was. Closing the pipe's reading end leaves
// an output that nobody reads: what a child started meanwhile inherits.
// Throws std::runtime_error when the pipe cannot be made. Only for
// single-threaded test code: the standard output is the whole process's.
class StandardOutputRedirect {
public:
    StandardOutputRedirect();
    ~StandardOutputRedirect();
    StandardOutputRedirect(const StandardOutputRedirect&) = delete;
    StandardOutputRedirect& operator=(const StandardOutputRedirect&) = delete;

    void CloseReader() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace aw::test
