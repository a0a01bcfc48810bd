/*
 * A forwarding HTTP proxy on a free loopback port, for GET requests. The constructor binds, starts
 * the accept thread and returns once it runs; each request is then noted and sent on to the one
 * upstream server, whatever host it names. The noted targets are shared between the server's
 * threads and the test, so a mutex guards them.
 */
#include "support/FakeProxy.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "updates/base/Decimal.h"

namespace aw::test {

class FakeProxy::Impl {
public:
    // httplib's client takes the server without the path's "/".
    explicit Impl(const std::string& upstream)
        : upstream_(upstream.ends_with('/') ? upstream.substr(0, upstream.size() - 1) : upstream) {
        // One request per connection: stop() then waits for no idle client.
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Forward(request, response);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Thrown before the thread starts, so no running thread is left to join.
        if (port_ <= 0) {
            throw std::runtime_error("fake proxy: cannot bind to 127.0.0.1");
        }
        // Started in the constructor's body, when mutex_ and targets_, declared after thread_,
        // already exist for Forward to use.
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            listen_ended_ = true;
        });
        // stop() does nothing until the accept loop runs, so wait for it.
        while (!server_.is_running() && !listen_ended_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~Impl() {
        // Stopping comes first: it ends listen_after_bind, without which the join would not
        // return.
        server_.stop();
        thread_.join();
    }

    std::string HostAndPort() const { return "127.0.0.1:" + Decimal(port_); }
    std::vector<std::string> Targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    void Forward(const httplib::Request& request, httplib::Response& response) {
        {
            // The block frees the mutex before the upstream request, so a slow answer does not
            // hold up Targets(). Targets that are then answered with 400 are noted as well.
            std::lock_guard lock(mutex_);
            targets_.push_back(request.target);
        }
        // A proxy gets the absolute address; the server gets its path.
        const std::size_t authority = request.target.find("://");
        const std::size_t path = authority == std::string::npos
                                     ? std::string::npos
                                     : request.target.find('/', authority + 3);
        if (path == std::string::npos) {
            response.status = 400;
            return;
        }
        httplib::Client client(upstream_);
        httplib::Headers headers;
        // Of the request's headers only Range is passed on, so that partial downloads work through
        // the proxy.
        if (request.has_header("Range")) {
            headers.emplace("Range", request.get_header_value("Range"));
        }
        const httplib::Result answer = client.Get(request.target.substr(path), headers);
        // No answer at all from upstream becomes 502; an error status from it is passed on as it
        // is.
        if (!answer) {
            response.status = 502;
            return;
        }
        response.status = answer->status;
        if (answer->has_header("Content-Range")) {
            response.set_header("Content-Range", answer->get_header_value("Content-Range"));
        }
        response.set_content(answer->body, "application/octet-stream");
    }

    const std::string upstream_;
    httplib::Server server_;
    int port_ = 0;
    std::atomic<bool> listen_ended_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
};

FakeProxy::FakeProxy(const std::string& upstream) : impl_(std::make_unique<Impl>(upstream)) {}

// Defined here, where Impl is complete, as the unique_ptr needs to delete it.
FakeProxy::~FakeProxy() = default;

std::string FakeProxy::HostAndPort() const {
    return impl_->HostAndPort();
}

std::vector<std::string> FakeProxy::Targets() const {
    return impl_->Targets();
}

}  // namespace aw::test
