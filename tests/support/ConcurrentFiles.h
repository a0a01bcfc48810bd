#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "updates/format/InstallProgress.h"

namespace aw::test {

// A progress sink that measures how many files are worked on at once. A
// sample of `phase` for a file between its first bytes and its end marks the
// file as in progress; its last sample ends that. The worker of a file is held
// at the file's first such sample until `wanted` files are in progress
// together (or 20 s have passed), so that work that may run `wanted` at once
// always gets there, however the threads are scheduled. Thread-safe; hand it
// over with std::ref.
class ConcurrentFiles {
public:
    ConcurrentFiles(InstallPhase phase, std::size_t wanted) : phase_(phase), wanted_(wanted) {}

    void operator()(const InstallProgress& sample);

    // The most files in progress at once.
    std::size_t Most() const;
    // How many threads handed over samples of the phase.
    std::size_t Threads() const;

private:
    const InstallPhase phase_;
    const std::size_t wanted_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::set<std::string> working_;
    std::set<std::thread::id> threads_;
    std::size_t most_ = 0;
};

}  // namespace aw::test
