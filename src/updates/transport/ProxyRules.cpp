/*
 * Turns proxy and bypass lists into a route by plain text comparison, without name lookups or
 * stored state. Route first picks a proxy for the address's scheme and consults the bypass list
 * only if there is one. Both lists are cut into entries that are views into the caller's text, and
 * both share one host and port splitter. A malformed entry is skipped rather than reported, so one
 * bad entry does not disable the rest of its list.
 */
#include "updates/transport/ProxyRules.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "updates/base/Decimal.h"
#include "updates/base/SplitText.h"
#include "updates/base/Unicode.h"

namespace aw::ProxyRules {

namespace {

constexpr int kDefaultProxyPort = 80;

// The entries of a proxy or bypass list.
std::vector<std::string_view> Entries(std::string_view list) {
    return SplitText(list, "; \t\r\n");
}

bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           Unicode::EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The whole text must be the number: "80a" stops early and is refused, and so are "0" and "99999"
// by range. The length limit also bounds leading zeros, so "00080" is 80 but "000080" is refused.
std::optional<int> ParsePort(std::string_view text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || text.size() > 5 || error != std::errc() ||
        end != text.data() + text.size() || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

bool IsHostCharacter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '-' || character == '.' ||
           character == '_';
}

// Inside brackets only the characters are checked, not whether they form a real IPv6 address.
bool IsValidHost(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        return std::ranges::all_of(host.substr(1, host.size() - 2), [](char character) {
            return (character >= '0' && character <= '9') ||
                   (character >= 'a' && character <= 'f') ||
                   (character >= 'A' && character <= 'F') || character == ':' || character == '.';
        });
    }
    return !host.empty() && std::ranges::all_of(host, IsHostCharacter);
}

// "<host>:<port>" or "<host>" into its parts; an IPv6 host keeps its brackets.
// None when the port is there but not a port.
std::optional<std::pair<std::string_view, std::optional<int>>> SplitHostPort(
    std::string_view text) {
    const std::size_t close = text.rfind(']');
    const std::size_t colon = text.rfind(':');
    // A colon before the closing bracket belongs to the address: "[::1]" has its last colon at 2
    // and the bracket at 4, so there is no port, while "[::1]:8080" splits at 5. A trailing colon
    // with nothing after it makes the entry malformed.
    if (colon == std::string_view::npos || (close != std::string_view::npos && colon < close)) {
        return std::pair{text, std::optional<int>()};
    }
    const std::optional<int> port = ParsePort(text.substr(colon + 1));
    if (!port) {
        return std::nullopt;
    }
    return std::pair{text.substr(0, colon), port};
}

// One proxy entry's value as libcurl takes it, or none when it is not an
// HTTP proxy this program can use.
std::optional<std::string> UsableProxy(std::string_view value) {
    if (StartsWithIgnoreAsciiCase(value, "http://")) {
        value.remove_prefix(7);
        if (value.ends_with('/')) {
            value.remove_suffix(1);
        }
    }
    // Another kind of proxy ("https://", "socks://"), or a user name, which
    // Windows' settings never carry for a proxy.
    if (value.find('/') != std::string_view::npos || value.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    const auto parts = SplitHostPort(value);
    // An IPv6 proxy needs its brackets: "fd00::1" splits into host "fd00:" and port 1, and the
    // colon left in the host is refused.
    if (!parts || !IsValidHost(parts->first)) {
        return std::nullopt;
    }
    std::string host(parts->first);
    std::ranges::transform(host, host.begin(), Unicode::LowerAscii);
    return "http://" + host + ":" + Decimal(parts->second.value_or(kDefaultProxyPort));
}

int EffectivePort(const Url& url) {
    return url.Port().value_or(url.Scheme() == "https" ? 443 : 80);
}

// `pattern` against `text` ignoring ASCII case, where '*' in the pattern
// stands for any run of characters.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
    // Greedy matching that returns only to the latest '*': `star` is its place in the pattern and
    // `star_text` the end of the run it covers so far. On a mismatch the run grows by one
    // character and the rest of the pattern starts again. With "*.lan" against "a.b.lan", the
    // first dot matches, "b" fails against "l", and the run grows until it covers "a.b".
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() &&
                   Unicode::LowerAscii(pattern[p]) == Unicode::LowerAscii(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "lan*" accepts "lan".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool EntryMatches(std::string_view entry, const Url& url) {
    const std::size_t scheme_end = entry.find("://");
    if (scheme_end != std::string_view::npos) {
        if (!Unicode::EqualsIgnoreAsciiCase(entry.substr(0, scheme_end), url.Scheme())) {
            return false;
        }
        entry.remove_prefix(scheme_end + 3);
    }
    // A host pattern of an IPv6 address without brackets has colons of its
    // own, and meets the address without its brackets.
    const bool bare_ipv6 = std::ranges::count(entry, ':') > 1 && !entry.starts_with('[');
    const auto parts =
        bare_ipv6 ? std::optional(std::pair{entry, std::optional<int>()}) : SplitHostPort(entry);
    // A pattern without a port matches every port. One with a port is compared with the effective
    // port, so "host:443" also matches an https address that states none.
    if (!parts || (parts->second && *parts->second != EffectivePort(url))) {
        return false;
    }
    std::string_view host = url.Host();
    if (bare_ipv6 && host.starts_with('[') && host.ends_with(']')) {
        host = host.substr(1, host.size() - 2);
    }
    return WildcardMatch(parts->first, host);
}

}  // namespace

// A general entry is only remembered while the search goes on, because a later one for the scheme
// still beats it. With "proxy.lan:3128;https=secure.lan:8443", https gets secure.lan and http gets
// proxy.lan. An unusable entry for the scheme does not block the general one.
std::optional<std::string> PickProxy(std::string_view proxies, std::string_view scheme) {
    std::optional<std::string> for_every_scheme;
    for (const std::string_view entry : Entries(proxies)) {
        const std::size_t equals = entry.find('=');
        const bool for_one_scheme = equals != std::string_view::npos;
        if (for_one_scheme && !Unicode::EqualsIgnoreAsciiCase(entry.substr(0, equals), scheme)) {
            continue;
        }
        std::optional<std::string> proxy =
            UsableProxy(for_one_scheme ? entry.substr(equals + 1) : entry);
        if (proxy && for_one_scheme) {
            return proxy;
        }
        if (proxy && !for_every_scheme) {
            for_every_scheme = std::move(proxy);
        }
    }
    return for_every_scheme;
}

bool Bypasses(std::string_view bypass, const Url& url) {
    for (const std::string_view entry : Entries(bypass)) {
        if (Unicode::EqualsIgnoreAsciiCase(entry, "<local>")) {
            // A plain host name: an address has dots, or brackets and colons.
            if (url.Host().find('.') == std::string::npos && !url.Host().starts_with('[')) {
                return true;
            }
        } else if (!entry.starts_with('<') && EntryMatches(entry, url)) {
            return true;
        }
    }
    return false;
}

bool ProxiesLoopback(std::string_view bypass) {
    return std::ranges::any_of(Entries(bypass), [](std::string_view entry) {
        return Unicode::EqualsIgnoreAsciiCase(entry, "<-loopback>");
    });
}

bool IsLoopback(std::string_view host) {
    if (Unicode::EqualsIgnoreAsciiCase(host, "localhost") || host == "[::1]") {
        return true;
    }
    // A dotted IPv4 address whose first part is 127 (the URL parser has
    // already written any other form of a number address this way).
    int parts = 0;
    std::size_t start = 0;
    // The bound includes the end of the text so that a trailing dot yields an empty last part:
    // "127.0.0.1." is refused there instead of passing with four parts.
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        end = end == std::string_view::npos ? host.size() : end;
        int value = 0;
        const std::string_view part = host.substr(start, end - start);
        const auto [stop, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() ||
            stop != part.data() + part.size() || value > 255 || (parts == 0 && value != 127)) {
            return false;
        }
        ++parts;
        start = end + 1;
    }
    // Shorter or longer dotted forms end here, such as "127.1" with two parts.
    return parts == 4;
}

ProxyRoute Route(std::string_view proxies, std::string_view bypass, const Url& url) {
    std::optional<std::string> proxy = PickProxy(proxies, url.Scheme());
    if (!proxy || Bypasses(bypass, url)) {
        return {.Use = ProxyRoute::Way::Direct};
    }
    // Origin stays empty because the same rules serve manual and automatic lists; ProxyResolver
    // fills it in.
    return {.Use = ProxyRoute::Way::Proxy, .Proxy = std::move(*proxy)};
}

}  // namespace aw::ProxyRules
