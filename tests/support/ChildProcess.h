#pragma once

#include <utility>

#include "updates/platform/Process.h"

namespace aw::test {

// A child process of a test that is killed with its tree, and waited for, when
// the test ends, passed or failed.
class ChildProcess {
public:
    explicit ChildProcess(Process process) : process_(std::move(process)) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    Process& operator*() noexcept { return process_; }
    Process* operator->() noexcept { return &process_; }

private:
    Process process_;
};

}  // namespace aw::test
