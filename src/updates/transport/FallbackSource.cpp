/*
 * Forwards each operation to one of two sources, chosen at most once. Calls go to the primary
 * until Decide settles the choice, and mutex_ guards that choice and its flag. Current hands out a
 * shared pointer copied under the lock, and forwarding happens after the lock is released.
 */
#include "updates/transport/FallbackSource.h"

#include <utility>

#include "updates/base/Errors.h"

namespace aw {

FallbackSource::FallbackSource(std::shared_ptr<const IReleaseSource> primary,
                               std::shared_ptr<const IReleaseSource> secondary)
    : primary_(std::move(primary)), secondary_(std::move(secondary)), current_(primary_) {
    // Tests the members because the parameters have already been moved from.
    if (!primary_ || !secondary_) {
        throw InvalidArgumentError("a fallback source needs two sources");
    }
}

std::shared_ptr<const IReleaseSource> FallbackSource::Current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

bool FallbackSource::Decided() const {
    std::lock_guard lock(mutex_);
    return decided_;
}

void FallbackSource::Decide(bool keep_primary) {
    std::lock_guard lock(mutex_);
    // Test and update share one lock, so of two simultaneous callers only one can decide; the
    // other throws and changes nothing.
    if (decided_) {
        throw InvalidOperationError("the update address has already been decided");
    }
    current_ = keep_primary ? primary_ : secondary_;
    decided_ = true;
}

std::string FallbackSource::Describe() const {
    return Current()->Describe();
}

Bytes FallbackSource::ReadAsync(std::string_view path, std::int64_t max_bytes,
                                const std::stop_token& cancel) const {
    return Current()->ReadAsync(path, max_bytes, cancel);
}

void FallbackSource::DownloadAsync(std::string_view path, const std::string& target,
                                   std::int64_t size, const Progress& progress,
                                   const std::stop_token& cancel) const {
    // A download already running stays with the source it began on, even if Decide switches
    // meanwhile.
    Current()->DownloadAsync(path, target, size, progress, cancel);
}

}  // namespace aw
