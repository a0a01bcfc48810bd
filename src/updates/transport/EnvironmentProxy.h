#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updates/transport/Url.h"

// The proxy that libcurl takes from the environment for an address, worked
// out again the way libcurl does it, so that a failure through that proxy can
// name it: libcurl says only which host it could not reach.
namespace aw::EnvironmentProxy {

// The value of an environment variable, none when it is unset or empty.
using Lookup = std::function<std::optional<std::string>(std::string_view name)>;

// A proxy of the environment and the variable that names it.
struct Proxy {
    std::string Address;
    std::string Variable;

    bool operator==(const Proxy&) const = default;
};

// The proxy for `url`: "<scheme>_proxy" (for a scheme other than http also
// in upper case), else "all_proxy" or "ALL_PROXY"; none when no_proxy (or
// NO_PROXY) holds "*", or a host name that is `url`'s host or a domain it
// lies in, or its address. None too where that cannot be told for sure (an
// address range of no_proxy for an address host). Stateless.
std::optional<Proxy> For(const Url& url, const Lookup& variable);

// The process's environment as libcurl reads it (on Windows the system's
// block, not the C runtime's copy), as a Lookup.
std::optional<std::string> FromProcess(std::string_view name);

}  // namespace aw::EnvironmentProxy
