/*
 * Predicts which environment proxy libcurl would pick for a URL, or none. For first has NoProxy
 * test the host for an exemption, then tries the proxy variables in order of precedence. NoProxy
 * compares host names by domain suffix but addresses as text. Variables are read only through the
 * caller's Lookup, and no state is kept between calls.
 */
#include "updates/transport/EnvironmentProxy.h"

#include <cstdint>
#include <vector>

#include "updates/base/SplitText.h"
#include "updates/base/Unicode.h"

namespace aw::EnvironmentProxy {

namespace {

enum class Bypass : std::uint8_t { No, Yes, Unknown };

// no_proxy's entries: separated by commas and blanks.
std::vector<std::string_view> Entries(std::string_view list) {
    return SplitText(list, ", \t");
}

bool EndsWithIgnoreAsciiCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           Unicode::EqualsIgnoreAsciiCase(text.substr(text.size() - end.size()), end);
}

// A host name matches an entry that is the name, or a domain above it; dots
// at either end of the entry do not count.
bool NameMatches(std::string_view host, std::string_view entry) {
    if (entry.ends_with('.')) {
        entry.remove_suffix(1);
    }
    if (entry.starts_with('.')) {
        entry.remove_prefix(1);
    }
    if (host.size() == entry.size()) {
        return Unicode::EqualsIgnoreAsciiCase(host, entry);
    }
    return host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
           EndsWithIgnoreAsciiCase(host, entry);
}

bool IsIpv4(std::string_view host) {
    int parts = 0;
    // Counts the current part's digits: a fourth one, or none after the last dot, rejects the
    // host.
    std::size_t digits = 0;
    for (const char character : host) {
        if (character == '.') {
            ++parts;
            digits = 0;
        } else if (character >= '0' && character <= '9' && ++digits <= 3) {
            continue;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

Bypass NoProxy(std::string_view list, std::string_view host) {
    // Only a list that is exactly "*" exempts every host; in "a.com,*" the star is compared like a
    // name.
    if (list == "*") {
        return Bypass::Yes;
    }
    const bool ipv6 = host.starts_with('[') && host.ends_with(']');
    if (ipv6) {
        host = host.substr(1, host.size() - 2);
    } else if (host.ends_with('.')) {
        // Removed before the address test, so "10.0.0.1." still counts as an IPv4 address.
        host.remove_suffix(1);
    }
    const bool address = ipv6 || IsIpv4(host);
    for (const std::string_view entry : Entries(list)) {
        if (!address) {
            if (NameMatches(host, entry)) {
                return Bypass::Yes;
            }
        } else if (entry.find('/') != std::string_view::npos) {
            // A range: libcurl compares the addresses bit by bit.
            return Bypass::Unknown;
        } else if (Unicode::EqualsIgnoreAsciiCase(entry, host)) {
            return Bypass::Yes;
        }
    }
    return Bypass::No;
}

std::string Upper(std::string text) {
    for (char& character : text) {
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

std::optional<Proxy> For(const Url& url, const Lookup& variable) {
    std::optional<std::string> no_proxy = variable("no_proxy");
    if (!no_proxy) {
        no_proxy = variable("NO_PROXY");
    }
    // Unknown ends the search like Yes, so that no message names a proxy the request may not have
    // used.
    if (no_proxy && NoProxy(*no_proxy, url.Host()) != Bypass::No) {
        return std::nullopt;
    }
    std::vector<std::string> names = {url.Scheme() + "_proxy"};
    // libcurl leaves HTTP_PROXY alone: a web server's programs get the
    // request's "Proxy:" header under that name.
    if (url.Scheme() != "http") {
        names.push_back(Upper(names.front()));
    }
    names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
    // The first variable set wins; for https the order is https_proxy, HTTPS_PROXY, all_proxy,
    // ALL_PROXY.
    for (const std::string& name : names) {
        if (std::optional<std::string> address = variable(name)) {
            return Proxy{std::move(*address), name};
        }
    }
    return std::nullopt;
}

}  // namespace aw::EnvironmentProxy
