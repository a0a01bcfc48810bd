#pragma once

#include <string>

namespace aw {

// How one request reaches its server.
struct ProxyRoute {
    enum class Way {
        // libcurl decides from the environment (http_proxy, https_proxy,
        // all_proxy, no_proxy), as it does by itself.
        Environment,
        // Straight to the server, whatever the environment says.
        Direct,
        // Through the HTTP proxy named by Proxy.
        Proxy,
    };

    Way Use = Way::Environment;
    // With Way::Proxy, the proxy as libcurl takes it: "http://<host>:<port>".
    std::string Proxy{};
    // With Way::Proxy, where the proxy was set, for messages: "the system's
    // proxy settings", "the system's automatic proxy configuration".
    std::string Origin{};

    bool operator==(const ProxyRoute&) const = default;
};

}  // namespace aw
