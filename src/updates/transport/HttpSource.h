#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "updates/base/Cancellation.h"
#include "updates/transport/HttpClient.h"
#include "updates/transport/IReleaseSource.h"
#include "updates/transport/Url.h"

namespace aw {

// The transport policy of an HttpSource. The defaults are the product's; tests
// shorten the times and trust their own certificate.
struct HttpSourceSettings {
    using Duration = std::chrono::milliseconds;
    // Waits between attempts; returns false when the token ended the wait early.
    using Sleeper =
        std::function<bool(std::chrono::steady_clock::duration, const std::stop_token&)>;

    // The pause before attempt n + 1 is n times this.
    Duration RetryDelay = std::chrono::seconds(2);
    // A download attempt fails when no chunk arrives (or the request cannot be
    // sent, or the headers do not arrive) for this long.
    Duration StallLimit = std::chrono::seconds(60);
    // A read attempt fails when it has not finished this long after it started.
    Duration ReadLimit = std::chrono::seconds(120);
    // A PEM file of trusted certificates in place of the system's (empty: the system's).
    std::string CaFile;
    Sleeper Pause = SleepFor;
};

// A release source on an update server over HTTP(S). Transient failures are
// tried again, up to kAttempts attempts with growing pauses; a download resumes
// from whatever an earlier attempt or call left in its target. Never changes
// after construction; one source serves any number of concurrent calls, over
// one pool of connections of its own.
class HttpSource final : public IReleaseSource {
public:
    static constexpr int kAttempts = 6;

    // Files are fetched below `base`; a base whose text does not end in "/"
    // gets one added, so https://host/updates serves from /updates/. Throws
    // HttpRequestError when libcurl cannot start.
    explicit HttpSource(const Url& base, HttpSourceSettings settings = {});

    // The base address's absolute text, ending in "/".
    std::string Describe() const override;

    // Each attempt must finish within the read limit. Throws InvalidDataError
    // `refused path "<path>": <reason>` before any request; InvalidDataError
    // "<path> is bigger than <max_bytes> bytes" (a stated length above the cap
    // before the body is read, else as soon as the body passes it; never
    // retried); HttpStatusException "GET <path>: <status> <reason>";
    // TimeoutError "GET <path>: not finished within <limit>" (as "120 s", or
    // in ms when not whole seconds); HttpRequestError "GET <path>: <detail>"
    // for a failed exchange; InvalidOperationError "GET <path>: <detail>" at
    // once for a base whose scheme is not http or https;
    // OperationCancelledError when `cancel` stops the call (also during a
    // pause). Whatever is retried throws only after the last attempt.
    Bytes ReadAsync(std::string_view path, std::int64_t max_bytes,
                    const std::stop_token& cancel) const override;

    // A target longer than `size` is deleted first; one of exactly `size`
    // (size at least 1) ends the call without a request. A shorter one is
    // continued with "Range: bytes=<length>-": a 206 answer is appended, a 200
    // one rewrites the target from its start, and a 416 one deletes it and
    // starts the next attempt at once without a Range (on the last attempt the
    // 416 fails as any status does). No body of an error status reaches the
    // target. A body longer than `size` is written only to `size` + 1 bytes
    // and the call ends there, leaving a target that the caller's length check
    // refuses. Each attempt fails when the stall limit passes without progress.
    // Throws what ReadAsync throws (TimeoutError "GET <path>: no data for
    // <limit>" in place of the read limit); IoError "GET <path>: 206 for
    // \"<content-range>\", asked from byte <length>" when a partial answer
    // does not continue the target; the file system's errors for the target.
    void DownloadAsync(std::string_view path, const std::string& target, std::int64_t size,
                       const Progress& progress, const std::stop_token& cancel) const override;

    // Whether a failed attempt is worth another one: never once `cancel` has
    // stopped; otherwise for IoError of any kind (HttpStatusException only for
    // a server error, never DiskFullError), HttpRequestError and OperationCancelledError (the
    // attempt's own time limits).
    static bool Transient(const std::exception& error, const std::stop_token& cancel) noexcept;

    // Passes a status from 200 to 299; otherwise throws HttpStatusException
    // "GET <path>: <status> <reason>" (nothing after the space when the server
    // sent no reason phrase), a server error when the status is 500 or above.
    static void Ensure(const HttpResponseHead& head, std::string_view path);

private:
    Bytes ReadOnce(std::string_view path, const Url& url, std::int64_t max_bytes,
                   const std::stop_token& cancel) const;
    bool DownloadOnce(std::string_view path, const Url& url, const std::string& target,
                      std::int64_t have, std::int64_t size, bool last_attempt,
                      const Progress& progress, const std::stop_token& cancel) const;
    void RetryOrRethrow(int attempt, const std::stop_token& cancel) const;

    Url base_;
    HttpSourceSettings settings_;
    std::unique_ptr<HttpClient> client_;
};

}  // namespace aw
