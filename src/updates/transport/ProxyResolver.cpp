/*
 * Picks a route through a chain of early returns, so the first source with a say wins and later
 * ones are not asked. Only the automatic branch changes state, a map read and filled under the
 * mutex. The variable callback runs outside that lock, so several threads may be in it at once.
 */
#include "updates/transport/ProxyResolver.h"

#include <utility>

#include "updates/base/Decimal.h"
#include "updates/transport/ProxyRules.h"

namespace aw {

ProxyResolver::ProxyResolver(ProxySettings settings, AutoConfig auto_config, Variable variable)
    : settings_(std::move(settings)),
      auto_config_(std::move(auto_config)),
      variable_(std::move(variable)) {}

ProxyRoute ProxyResolver::RouteFor(const Url& url) {
    if (variable_(url.Scheme() + "_proxy") || variable_("all_proxy")) {
        return {.Use = ProxyRoute::Way::Environment};
    }
    if (ProxyRules::IsLoopback(url.Host()) && !ProxyRules::ProxiesLoopback(settings_.Bypass)) {
        return {.Use = ProxyRoute::Way::Direct};
    }
    if (settings_.AutoDetect || !settings_.AutoConfigUrl.empty()) {
        return AutomaticRoute(url);
    }
    return ManualRoute(url);
}

ProxyRoute ProxyResolver::ManualRoute(const Url& url) const {
    ProxyRoute route = ProxyRules::Route(settings_.Proxy, settings_.Bypass, url);
    if (route.Use == ProxyRoute::Way::Proxy) {
        route.Origin = "the system's proxy settings";
    }
    return route;
}

ProxyRoute ProxyResolver::AutomaticRoute(const Url& url) {
    std::string server = url.Scheme() + "://" + url.Host();
    if (url.Port()) {
        server += ":" + Decimal(*url.Port());
    }
    // Held while the configuration is asked: a script or the search for one
    // can take seconds, and every request for the server would ask again.
    std::lock_guard lock(mutex_);
    const auto known = automatic_.find(server);
    if (known != automatic_.end()) {
        return known->second;
    }
    // No answer and an empty proxy list differ: the first falls back to the manual settings, the
    // second goes direct. Either result is stored, so a failed search is not repeated for this
    // server. The callback must not ask this resolver for an automatic route, since the mutex is
    // not recursive.
    const std::optional<AutoAnswer> answer = auto_config_(url);
    ProxyRoute route =
        answer ? ProxyRules::Route(answer->Proxy, answer->Bypass, url) : ManualRoute(url);
    if (answer && route.Use == ProxyRoute::Way::Proxy) {
        route.Origin = "the system's automatic proxy configuration";
    }
    automatic_.emplace(std::move(server), route);
    return route;
}

}  // namespace aw
