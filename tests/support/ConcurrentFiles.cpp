/*
 * Each worker's sample updates shared sets under one lock, and a file's first partial sample may
 * block its worker there.
 */
#include "support/ConcurrentFiles.h"

#include <algorithm>
#include <chrono>

namespace aw::test {

void ConcurrentFiles::operator()(const InstallProgress& sample) {
    if (sample.Phase != phase_ || !sample.File || sample.FileDone == 0) {
        return;
    }
    std::unique_lock guard(lock_);
    threads_.insert(std::this_thread::get_id());
    if (sample.FileDone == sample.FileTotal) {
        working_.erase(*sample.File);
        return;
    }
    if (!working_.insert(*sample.File).second) {
        return;
    }
    most_ = std::max(most_, working_.size());
    changed_.notify_all();
    // Waiting releases lock_, so other workers can enter. As most_ never falls, nobody waits once
    // the wanted count was reached.
    changed_.wait_for(guard, std::chrono::seconds(20), [&] { return most_ >= wanted_; });
}

std::size_t ConcurrentFiles::Most() const {
    const std::lock_guard guard(lock_);
    return most_;
}

std::size_t ConcurrentFiles::Threads() const {
    const std::lock_guard guard(lock_);
    return threads_.size();
}

}  // namespace aw::test
