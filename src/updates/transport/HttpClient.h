#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "updates/transport/Url.h"

namespace aw {

// The status line and the headers of a response that the transport needs.
struct HttpResponseHead {
    int Status = 0;
    // The reason phrase exactly as the server sent it ("" when it sent none).
    std::string Reason;
    // The stated body length, or -1 when the response states none.
    std::int64_t ContentLength = -1;
    // The Content-Range header's value, "" when there is none.
    std::string ContentRange;
};

// Takes one response as it arrives, on the thread that sent the request. Both
// calls may throw to abandon the response; HttpClient::Get then throws that
// same exception.
class HttpResponseSink {
public:
    virtual ~HttpResponseSink() = default;
    // The final headers have arrived (interim 1xx responses are skipped).
    // Returns false to drop the response without reading its body.
    virtual bool Head(const HttpResponseHead& head) = 0;
    // The next piece of the body, at most kChunkBytes long.
    virtual void Body(std::span<const std::byte> chunk) = 0;
};

// A pool of HTTP/1.1 connections (plain or TLS) for one release source:
// connections, name lookups and TLS sessions are shared by every request sent
// through it, kept at most 5 minutes, and at most kMaxConnections requests are
// under way at once (later ones wait for a free connection). Sends "User-Agent:
// AshfenWarden-updates/1", asks for no content encoding and undoes none,
// follows up to 50 redirects (never from https to plain http; such a redirect
// reaches the sink as the answer). Proxies are the platform's: the user's
// settings as read when the client is made (SystemProxy), else libcurl's
// handling of the environment; TLS and certificates are libcurl's defaults
// with the platform's options (CurlTls). Thread-safe.
class HttpClient {
public:
    static constexpr int kMaxConnections = 16;
    static constexpr std::size_t kChunkBytes = 65536;

    // `ca_file`: a PEM file of trusted certificates in place of the system's
    // (empty: the system's). Throws HttpRequestError when libcurl cannot start.
    explicit HttpClient(std::string ca_file = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends a GET for `url`, with "Range: bytes=<range_from>-" when given, and
    // hands the response to `sink`; returns when the body has ended or the
    // sink dropped it. `name` names the request in messages. Throws what the
    // sink throws; OperationCancelledError when `cancel` stops the request
    // (checked about once a second while the connection is idle);
    // HttpRequestError "GET <name>: <detail>" when the exchange fails
    // (connection refused, name lookup, TLS, a reset, a body cut short, a
    // reply or redirect libcurl cannot take: CurlFailure::Throw), with
    // " through the proxy <address> (<origin>)" after <name> when the request
    // went through a proxy: <origin> is "the environment variable <name>",
    // "the system's proxy settings" or "the system's automatic proxy
    // configuration";
    // InvalidOperationError "GET <name>: the scheme <scheme> is neither http
    // nor https" for such a `url`, and "GET <name>: <detail>" when libcurl
    // cannot send such a request at all.
    void Get(const Url& url, std::string_view name, std::optional<std::int64_t> range_from,
             HttpResponseSink& sink, const std::stop_token& cancel);

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

}  // namespace aw
