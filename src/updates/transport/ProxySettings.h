#pragma once

#include <string>

namespace aw {

// A user's proxy settings in the form Windows keeps them (the current user's
// Internet settings, as WinHTTP reads them).
struct ProxySettings {
    // Look for an automatic configuration script on the network (WPAD).
    bool AutoDetect = false;
    // The address of an automatic configuration script; "" for none.
    std::string AutoConfigUrl{};
    // The manual proxy list ("<host>:<port>", or per scheme as
    // "http=<host>:<port>;https=<host>:<port>"); "" for none.
    std::string Proxy{};
    // The manual bypass list ("<local>;*.example.com"); "" for none.
    std::string Bypass{};

    bool operator==(const ProxySettings&) const = default;
};

}  // namespace aw
