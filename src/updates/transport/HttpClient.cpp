#include "updates/transport/HttpClient.h"

#include <curl/curl.h>

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "updates/base/Cancellation.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/transport/CurlFailure.h"
#include "updates/transport/CurlGlobal.h"
#include "updates/transport/CurlTls.h"
#include "updates/transport/EnvironmentProxy.h"
#include "updates/transport/SystemProxy.h"

namespace aw {

namespace {

constexpr long kConnectionSeconds = 300;
constexpr const char* kUserAgent = "AshfenWarden-updates/1";
constexpr long kMaxRedirects = 50;

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

template <class Value>
void SetOption(CURL* easy, CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(easy, option, value);
    if (code != CURLE_OK) {
        throw InvalidOperationError(std::string("libcurl: ") + curl_easy_strerror(code));
    }
}

std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    return line;
}

// "HTTP/1.1 404 Not Found" -> "Not Found"; "HTTP/2 404" -> "".
std::string ReasonPhrase(std::string_view status_line) {
    status_line.remove_suffix(status_line.size() - TrimLine(status_line).size());
    const std::size_t code = status_line.find(' ');
    const std::size_t reason =
        code == std::string_view::npos ? std::string_view::npos : status_line.find(' ', code + 1);
    if (reason == std::string_view::npos) {
        return {};
    }
    // Shown to people in messages, so it must be text.
    return Unicode::Printable(status_line.substr(reason + 1));
}

// One request's state, reached from libcurl's callbacks. Exceptions may not
// cross libcurl's C frames, so a callback stores what it caught and makes
// libcurl stop; Get rethrows it.
class HttpExchange {
public:
    // Points the request's callbacks at this object, which must stay in place
    // until the request has ended.
    HttpExchange(CURL* easy, bool secure, HttpResponseSink& sink, const std::stop_token& cancel);
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept;
    static size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept;
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept;

    std::string_view ErrorDetail() const noexcept { return error_buffer_.data(); }
    const std::exception_ptr& Failure() const noexcept { return failure_; }
    bool Dropped() const noexcept { return dropped_; }

private:
    bool HeaderLine(std::string_view line);
    bool EndOfHeaders();
    bool WillFollow(long status) const;

    CURL* easy_;
    const bool secure_;
    HttpResponseSink& sink_;
    const std::stop_token& cancel_;
    HttpResponseHead head_;
    std::string location_;
    bool head_passed_ = false;
    bool dropped_ = false;
    std::exception_ptr failure_;
    std::array<char, CURL_ERROR_SIZE> error_buffer_{};
};

HttpExchange::HttpExchange(CURL* easy, bool secure, HttpResponseSink& sink,
                           const std::stop_token& cancel)
    : easy_(easy), secure_(secure), sink_(sink), cancel_(cancel) {
    SetOption(easy, CURLOPT_ERRORBUFFER, error_buffer_.data());
    SetOption(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    SetOption(easy, CURLOPT_HEADERDATA, this);
    SetOption(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    SetOption(easy, CURLOPT_WRITEDATA, this);
    SetOption(easy, CURLOPT_NOPROGRESS, 0L);
    SetOption(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    SetOption(easy, CURLOPT_XFERINFODATA, this);
}

size_t HttpExchange::OnHeader(char* data, size_t size, size_t count, void* user) noexcept {
    auto& exchange = *static_cast<HttpExchange*>(user);
    try {
        return exchange.HeaderLine({data, size * count}) ? size * count : 0;
    } catch (...) {
        exchange.failure_ = std::current_exception();
        return 0;
    }
}

size_t HttpExchange::OnBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto& exchange = *static_cast<HttpExchange*>(user);
    try {
        exchange.sink_.Body(std::as_bytes(std::span(data, size * count)));
        return size * count;
    } catch (...) {
        exchange.failure_ = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

int HttpExchange::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    return static_cast<HttpExchange*>(user)->cancel_.stop_requested() ? 1 : 0;
}

bool HttpExchange::HeaderLine(std::string_view line) {
    if (head_passed_) {
        // Trailers after a chunked body: the head has long gone to the sink.
        return true;
    }
    if (line.starts_with("HTTP/")) {
        // Each response of the exchange (an interim 1xx one too) starts afresh.
        head_ = HttpResponseHead{};
        head_.Reason = ReasonPhrase(line);
        location_.clear();
        return true;
    }
    if (TrimLine(line).empty()) {
        return EndOfHeaders();
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return true;
    }
    std::string_view value = TrimLine(line.substr(colon + 1));
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    if (Unicode::EqualsIgnoreAsciiCase(line.substr(0, colon), "Content-Range")) {
        head_.ContentRange = value;
    } else if (Unicode::EqualsIgnoreAsciiCase(line.substr(0, colon), "Location")) {
        location_ = value;
    }
    return true;
}

// Whether libcurl goes on to the address a redirect names, so that this
// answer is not the one the caller gets. A redirect from https to anything
// else is not followed: its answer reaches the caller as a failure.
bool HttpExchange::WillFollow(long status) const {
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect || location_.empty()) {
        return false;
    }
    const std::size_t colon = location_.find(':');
    const std::size_t slash = location_.find('/');
    const bool has_scheme = colon != std::string::npos && colon < slash;
    return !secure_ || !has_scheme ||
           Unicode::EqualsIgnoreAsciiCase(std::string_view(location_).substr(0, colon), "https");
}

bool HttpExchange::EndOfHeaders() {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || WillFollow(status)) {
        return true;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    head_.Status = static_cast<int>(status);
    head_.ContentLength = length;
    head_passed_ = true;
    if (!sink_.Head(head_)) {
        dropped_ = true;
        return false;
    }
    return true;
}

}  // namespace

struct HttpClient::Pool {
    explicit Pool(std::string ca)
        : ca_file(std::move(ca)), proxy(SystemProxy::Read()), share(curl_share_init()) {
        if (share == nullptr) {
            throw HttpRequestError("libcurl: cannot create a connection pool");
        }
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Unlock);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Pool() { curl_share_cleanup(share); }

    // libcurl asks for one lock per kind of shared data.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Pool*>(user)->locks[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Pool*>(user)->locks[data].unlock();
    }

    void AcquireConnection(const std::stop_token& cancel) {
        std::unique_lock lock(slots_mutex);
        if (!slots_free.wait(lock, cancel, [this] { return in_use < kMaxConnections; })) {
            throw OperationCancelledError();
        }
        ++in_use;
    }
    void ReleaseConnection() {
        {
            std::lock_guard lock(slots_mutex);
            --in_use;
        }
        slots_free.notify_one();
    }

    // The route of a request for `url`.
    ProxyRoute RouteFor(const Url& url) const {
        return proxy ? proxy->RouteFor(url) : ProxyRoute{};
    }
    EasyHandle NewRequest(const Url& url, const ProxyRoute& route,
                          std::optional<std::int64_t> range_from) const;

    const std::string ca_file;
    // None where libcurl's own handling of the environment decides.
    const std::unique_ptr<ProxyResolver> proxy;
    CURLSH* const share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::mutex slots_mutex;
    std::condition_variable_any slots_free;
    int in_use = 0;
};

namespace {

void UseRoute(CURL* handle, const ProxyRoute& route) {
    switch (route.Use) {
        case ProxyRoute::Way::Environment:
            break;
        case ProxyRoute::Way::Direct:
            // An empty proxy overrules the environment's.
            SetOption(handle, CURLOPT_PROXY, "");
            break;
        case ProxyRoute::Way::Proxy:
            SetOption(handle, CURLOPT_PROXY, route.Proxy.c_str());
            break;
    }
}

}  // namespace

EasyHandle HttpClient::Pool::NewRequest(const Url& url, const ProxyRoute& route,
                                        std::optional<std::int64_t> range_from) const {
    EasyHandle easy(curl_easy_init());
    if (!easy) {
        throw std::bad_alloc();
    }
    CURL* handle = easy.get();
    SetOption(handle, CURLOPT_URL, url.AbsoluteText().c_str());
    SetOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Servers may hand files over to a mirror; never from https down to http.
    SetOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    SetOption(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    SetOption(handle, CURLOPT_REDIR_PROTOCOLS_STR,
              url.Scheme() == "https" ? "https" : "http,https");
    SetOption(handle, CURLOPT_SHARE, share);
    SetOption(handle, CURLOPT_NOSIGNAL, 1L);
    SetOption(handle, CURLOPT_USERAGENT, kUserAgent);
    // One request per connection at a time, as the connection limit counts
    // them; HTTP/2 would multiplex requests from several threads over one
    // shared connection.
    SetOption(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    SetOption(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    SetOption(handle, CURLOPT_MAXAGE_CONN, kConnectionSeconds);
    SetOption(handle, CURLOPT_MAXLIFETIME_CONN, kConnectionSeconds);
    SetOption(handle, CURLOPT_MAXCONNECTS, static_cast<long>(kMaxConnections));
    SetOption(handle, CURLOPT_BUFFERSIZE, static_cast<long>(kChunkBytes));
    if (!ca_file.empty()) {
        SetOption(handle, CURLOPT_CAINFO, ca_file.c_str());
    }
    SetOption(handle, CURLOPT_SSL_OPTIONS, CurlTls::SslOptions());
    UseRoute(handle, route);
    if (range_from) {
        // libcurl copies the text and sends "Range: bytes=<text>".
        SetOption(handle, CURLOPT_RANGE, (Decimal(*range_from) + "-").c_str());
    }
    return easy;
}

HttpClient::HttpClient(std::string ca_file) {
    CurlGlobal::Ensure();
    pool_ = std::make_unique<Pool>(std::move(ca_file));
}

HttpClient::~HttpClient() = default;

namespace {

// A proxy's address as its setting gives it, without a user name and
// password, which are not for messages.
std::string WithoutCredentials(std::string address) {
    const std::size_t scheme = address.find("://");
    const std::size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t at = address.find('@', host);
    if (at != std::string::npos && address.find('/', host) > at) {
        address.erase(host, at + 1 - host);
    }
    return address;
}

// The way a failed request went: " through the proxy <address> (<where it
// was set>)", or "" for a request that went straight to its server. libcurl
// names only the host it could not reach, and a proxy that is down would
// read as a dead update server.
std::string Through(const Url& url, const ProxyRoute& route) {
    if (route.Use == ProxyRoute::Way::Proxy) {
        return " through the proxy " + route.Proxy + " (" + route.Origin + ")";
    }
    if (route.Use == ProxyRoute::Way::Environment) {
        if (const auto proxy = EnvironmentProxy::For(url, &EnvironmentProxy::FromProcess)) {
            return " through the proxy " + WithoutCredentials(proxy->Address) +
                   " (the environment variable " + proxy->Variable + ")";
        }
    }
    return {};
}

[[noreturn]] void ThrowFailure(CURLcode code, std::string_view name, std::string_view through,
                               std::string_view detail) {
    std::string message = "GET " + std::string(name) + std::string(through) + ": ";
    message += detail.empty() ? std::string_view(curl_easy_strerror(code)) : detail;
    CurlFailure::Throw(code, message);
}

}  // namespace

void HttpClient::Get(const Url& url, std::string_view name, std::optional<std::int64_t> range_from,
                     HttpResponseSink& sink, const std::stop_token& cancel) {
    // libcurl's own refusal of another scheme could not be told from a
    // server's redirect to one.
    if (url.Scheme() != "http" && url.Scheme() != "https") {
        throw InvalidOperationError("GET " + std::string(name) + ": the scheme " + url.Scheme() +
                                    " is neither http nor https");
    }
    ThrowIfCancelled(cancel);
    pool_->AcquireConnection(cancel);
    struct Release {
        Pool& pool;
        ~Release() { pool.ReleaseConnection(); }
    } release{*pool_};

    const ProxyRoute route = pool_->RouteFor(url);
    EasyHandle easy = pool_->NewRequest(url, route, range_from);
    HttpExchange exchange(easy.get(), url.Scheme() == "https", sink, cancel);
    const CURLcode code = curl_easy_perform(easy.get());
    if (exchange.Failure()) {
        std::rethrow_exception(exchange.Failure());
    }
    if (exchange.Dropped()) {
        return;
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        throw OperationCancelledError();
    }
    if (code != CURLE_OK) {
        ThrowFailure(code, name, Through(url, route), exchange.ErrorDetail());
    }
}

}  // namespace aw
