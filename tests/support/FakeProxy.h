#pragma once

#include <memory>
#include <string>
#include <vector>

namespace aw::test {

// A plain HTTP forward proxy on 127.0.0.1 at a free port. It hands every
// request it gets on to one upstream server, whatever host the request names
// (so an address that no name server knows still arrives), and records the
// address each request asked for. One request per connection. Thread-safe.
class FakeProxy {
public:
    // Forwards to `upstream` ("http://127.0.0.1:<port>/"). Throws
    // std::runtime_error when it cannot start.
    explicit FakeProxy(const std::string& upstream);
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    // "127.0.0.1:<port>", as proxy settings name it.
    std::string HostAndPort() const;
    // The absolute address of every request so far, in the order they came
    // ("http://updates.invalid/objects/ab/file").
    std::vector<std::string> Targets() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace aw::test
