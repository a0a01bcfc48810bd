#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "updates/transport/ProxyRoute.h"
#include "updates/transport/ProxySettings.h"
#include "updates/transport/Url.h"

namespace aw {

// The route of each address under one set of proxy settings, in the order
// that Windows' own HTTP stack follows:
// 1. A proxy variable of the environment for the address's scheme
//    ("<scheme>_proxy") or for all ("all_proxy") leaves the choice to
//    libcurl's handling of the environment, as on Linux: a variable set for
//    one program or one script is the more specific wish.
// 2. A loopback address goes direct, unless the bypass list holds "<-loopback>".
// 3. With auto-detection or a script address, the automatic configuration's
//    answer for the address decides. When it has none (no script found, or it
//    failed), the manual settings do, as the next step.
// 4. The manual proxy list and bypass list decide (ProxyRules::Route); without
//    a proxy list the address goes direct.
// The automatic configuration is asked once per scheme, host and port, and
// its answer kept. Thread-safe: concurrent first requests for one server wait
// for one answer.
class ProxyResolver {
public:
    // What an automatic configuration says for one address: the proxy list and
    // its bypass list in WinHTTP's form, an empty proxy list for direct.
    struct AutoAnswer {
        std::string Proxy{};
        std::string Bypass{};
    };
    // Asks the automatic configuration about an address; none when there is
    // no answer. Must not throw.
    using AutoConfig = std::function<std::optional<AutoAnswer>(const Url&)>;
    // Whether an environment variable is set to a non-empty value.
    using Variable = std::function<bool(std::string_view name)>;

    ProxyResolver(ProxySettings settings, AutoConfig auto_config, Variable variable);

    // The route of a request for `url`. Throws nothing but std::bad_alloc.
    ProxyRoute RouteFor(const Url& url);

private:
    ProxyRoute AutomaticRoute(const Url& url);
    // The manual settings' route.
    ProxyRoute ManualRoute(const Url& url) const;

    const ProxySettings settings_;
    const AutoConfig auto_config_;
    const Variable variable_;
    std::mutex mutex_;
    // The automatic configuration's routes by "<scheme>://<host>:<port>".
    std::map<std::string, ProxyRoute, std::less<>> automatic_;
};

}  // namespace aw
