#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "updates/base/Bytes.h"

namespace aw {

// Where release files come from. Every path is release-relative ('/'-separated,
// as PathRules accepts it). The operations block the calling thread until they
// end; one source serves any number of concurrent calls.
class IReleaseSource {
public:
    // Receives the byte count of each chunk written to disk, on the thread
    // that wrote it, never concurrently for one call. May be empty.
    using Progress = std::function<void(std::int64_t)>;

    virtual ~IReleaseSource() = default;

    // A text that names the source in messages (for a server, its address).
    virtual std::string Describe() const = 0;

    // The whole file at `path`, which may not exceed `max_bytes`. Throws
    // InvalidDataError for a refused path or a file above the cap,
    // OperationCancelledError when `cancel` stops the call, and the source's
    // transport errors (IoError and its kinds, HttpRequestError, TimeoutError).
    virtual Bytes ReadAsync(std::string_view path, std::int64_t max_bytes,
                            const std::stop_token& cancel) const = 0;

    // Writes the file at `path` to the local file `target`, continuing a
    // partial target that an earlier call left. `size` is the expected length:
    // it only decides whether the target is already complete or too long; the
    // caller checks the final length and content. Throws what ReadAsync
    // throws, and the file system's errors for the target.
    virtual void DownloadAsync(std::string_view path, const std::string& target, std::int64_t size,
                               const Progress& progress, const std::stop_token& cancel) const = 0;
};

}  // namespace aw
