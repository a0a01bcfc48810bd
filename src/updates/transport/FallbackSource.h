#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "updates/transport/IReleaseSource.h"

namespace aw {

// The release source for a remembered update address with the built-in one
// as a fallback. Every operation goes to Current, unchanged: no retries and
// no falling back of its own. Current starts as Primary; the run's first
// successful channel read decides, once, whether Primary keeps serving or
// Secondary takes over. Thread-safe.
class FallbackSource final : public IReleaseSource {
public:
    // `primary`: the source of the remembered address; `secondary`: the source
    // of the built-in one. Throws InvalidArgumentError when either is null.
    FallbackSource(std::shared_ptr<const IReleaseSource> primary,
                   std::shared_ptr<const IReleaseSource> secondary);

    // The source every operation goes to.
    std::shared_ptr<const IReleaseSource> Current() const;
    const std::shared_ptr<const IReleaseSource>& Primary() const noexcept { return primary_; }
    const std::shared_ptr<const IReleaseSource>& Secondary() const noexcept { return secondary_; }
    // True once the channel read has settled Current.
    bool Decided() const;

    // Settles Current for the rest of the run: Primary when `keep_primary`,
    // else Secondary; Decided becomes true. Only the channel read calls it.
    // Throws InvalidOperationError "the update address has already been
    // decided" on a second call.
    void Decide(bool keep_primary);

    // Current's Describe.
    std::string Describe() const override;
    // Current's ReadAsync, with its result or error.
    Bytes ReadAsync(std::string_view path, std::int64_t max_bytes,
                    const std::stop_token& cancel) const override;
    // Current's DownloadAsync, with its error.
    void DownloadAsync(std::string_view path, const std::string& target, std::int64_t size,
                       const Progress& progress, const std::stop_token& cancel) const override;

private:
    const std::shared_ptr<const IReleaseSource> primary_;
    const std::shared_ptr<const IReleaseSource> secondary_;
    mutable std::mutex mutex_;
    std::shared_ptr<const IReleaseSource> current_;
    bool decided_ = false;
};

}  // namespace aw
