/*
 * Pins down in tables how proxy lists and bypass lists are read. Picking a proxy for a scheme,
 * matching an address against a bypass list and recognising loopback hosts are each tested alone.
 * The last test joins the first two: an address goes direct when the bypass list matches it or
 * when the list names no usable proxy for its scheme. The rows share no object, so their order
 * does not matter.
 */
#include "updates/transport/ProxyRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace aw {
namespace {

struct PickCase {
    const char* Proxies;
    const char* Scheme;
    const char* Proxy;  // nullptr: none
};

TEST(ProxyRulesTest, PicksTheProxyForTheAddressScheme) {
    // An entry that cannot be used is skipped and does not spoil the list. Port 0, port 99999, a
    // port that is not a number, an https or socks proxy, a user name and an IPv6 address without
    // brackets all lead on to the second entry. When no entry is left the result is empty, as for
    // "proxy.corp:", where the colon promises a port that is not there.
    const PickCase cases[] = {
        // One proxy for every scheme, as "Use the same proxy" writes it.
        {"proxy.corp:8080", "https", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "http", "http://proxy.corp:8080"},
        {"Proxy.CORP:8080", "http", "http://proxy.corp:8080"},
        {"http://proxy.corp:8080", "https", "http://proxy.corp:8080"},
        {"http://proxy.corp:8080/", "https", "http://proxy.corp:8080"},
        {"HTTP://proxy.corp:8080", "https", "http://proxy.corp:8080"},
        // Without a port Windows uses 80, where libcurl would use 1080.
        {"proxy.corp", "https", "http://proxy.corp:80"},
        {"10.0.0.1:3128", "https", "http://10.0.0.1:3128"},
        {"[fd00::1]:3128", "https", "http://[fd00::1]:3128"},
        {"[fd00::1]", "http", "http://[fd00::1]:80"},
        // One per scheme.
        {"http=web.corp:80;https=secure.corp:443", "https", "http://secure.corp:443"},
        {"http=web.corp:80;https=secure.corp:443", "http", "http://web.corp:80"},
        {"HTTPS=secure.corp:443", "https", "http://secure.corp:443"},
        {"https=http://secure.corp:443", "https", "http://secure.corp:443"},
        {"http=web.corp:80", "https", nullptr},
        {"ftp=files.corp:21;socks=socks.corp:1080", "https", nullptr},
        // The address's own scheme wins over an entry for every scheme.
        {"any.corp:1;https=secure.corp:2", "https", "http://secure.corp:2"},
        {"any.corp:1;https=secure.corp:2", "http", "http://any.corp:1"},
        // Lists, as automatic configurations answer: the first usable entry.
        {"first.corp:1;second.corp:2", "https", "http://first.corp:1"},
        {"first.corp:1 second.corp:2", "https", "http://first.corp:1"},
        {" ;; first.corp:1 ;\t", "https", "http://first.corp:1"},
        {"first.corp:0;second.corp:2", "https", "http://second.corp:2"},
        {"first.corp:99999;second.corp:2", "https", "http://second.corp:2"},
        {"first.corp:port;second.corp:2", "https", "http://second.corp:2"},
        {"https://tls.corp:443;plain.corp:2", "https", "http://plain.corp:2"},
        {"socks://socks.corp:1080;plain.corp:2", "https", "http://plain.corp:2"},
        {"user:secret@proxy.corp:8080;plain.corp:2", "https", "http://plain.corp:2"},
        {"fd00::1:3128;plain.corp:2", "https", "http://plain.corp:2"},
        // Nothing usable.
        {"", "https", nullptr},
        {" ; ", "https", nullptr},
        {"proxy.corp:", "https", nullptr},
        {"https=", "https", nullptr},
        {"=proxy.corp:1", "https", nullptr},
    };
    for (const PickCase& c : cases) {
        // A null pointer must become nullopt here, because a std::string cannot be built from one.
        const std::optional<std::string> expected =
            c.Proxy ? std::optional<std::string>(c.Proxy) : std::nullopt;
        EXPECT_EQ(ProxyRules::PickProxy(c.Proxies, c.Scheme), expected)
            << c.Proxies << " for " << c.Scheme;
    }
}

struct BypassCase {
    const char* Bypass;
    const char* Address;
    // True when the list matches the address, which then does without the proxy.
    bool Direct;
};

// A pattern has to cover the whole host. In "u*s.ex*le" the stars take "pdate" and "amp" of
// updates.example, while updates.examples fails because its end is not "le". A star may also stand
// for nothing, so "*example" matches the host example, but "*.example" still needs the dot.
TEST(ProxyRulesTest, BypassListDecidesPerAddress) {
    // A port in an entry is compared with the port in effect, so "updates.example:443" matches an
    // https address that names no port. An IPv6 entry without brackets is taken whole, with no
    // part read as a port: "fd00::1" matches that host on port 8443 too. With brackets,
    // "[fd00::1]:443" is limited to its port.
    const BypassCase cases[] = {
        {"", "https://updates.example/", false},
        // Host names without a dot are the local network's.
        {"<local>", "https://fileserver/", true},
        {"<LOCAL>", "https://fileserver/", true},
        {"<local>", "https://updates.example/", false},
        {"<local>", "https://10.0.0.1/", false},
        {"<local>", "https://[fd00::1]/", false},
        {"<local>", "https://[::ffff:10.0.0.1]/", false},
        // Wildcards stand for any run of characters, dots too.
        {"*.example", "https://updates.example/", true},
        {"*.example", "https://a.b.example/", true},
        {"*.example", "https://example/", false},
        {"*.example", "https://updates.example.net/", false},
        {"*example", "https://example/", true},
        {"updates.*", "https://updates.example/", true},
        {"*", "https://updates.example/", true},
        {"10.*", "https://10.1.2.3/", true},
        {"10.*", "https://110.1.2.3/", false},
        {"192.168.*.1", "https://192.168.7.1/", true},
        {"u*s.ex*le", "https://updates.example/", true},
        {"u*s.ex*le", "https://updates.examples/", false},
        // Without a wildcard, only the same host (in any case).
        {"updates.example", "https://updates.example/", true},
        {"UPDATES.Example", "https://updates.example/", true},
        {"updates.example", "https://cdn.updates.example/", false},
        {"example", "https://updates.example/", false},
        // Lists: ';' or white space between entries; empty ones are nothing.
        {"a.corp;*.example", "https://updates.example/", true},
        {"a.corp *.example", "https://updates.example/", true},
        {"a.corp\t\r\n*.example", "https://updates.example/", true},
        {";;a.corp;;", "https://updates.example/", false},
        {"a.corp;b.corp;<local>", "https://updates.example/", false},
        // A scheme or a port narrows an entry.
        {"https://updates.example", "https://updates.example/", true},
        {"http://updates.example", "https://updates.example/", false},
        {"updates.example:443", "https://updates.example/", true},
        {"updates.example:8443", "https://updates.example/", false},
        {"updates.example:8443", "https://updates.example:8443/", true},
        {"http://*.example:80", "http://updates.example/", true},
        {"*:8443", "https://updates.example:8443/", true},
        {"updates.example:x", "https://updates.example/", false},
        // IPv6 addresses keep their brackets in addresses.
        {"[fd00::1]", "https://[fd00::1]/", true},
        {"[fd00::1]:8443", "https://[fd00::1]:8443/", true},
        {"[fd00::*]", "https://[fd00::2]/", true},
        {"[fd00::1]:443", "https://[fd00::1]:8443/", false},
        // and may be given without them, then without a port.
        {"fd00::1", "https://[fd00::1]/", true},
        {"FD00::1", "https://[fd00::1]:8443/", true},
        {"fd00::*", "https://[fd00::2]/", true},
        {"fd00::*", "https://[fd01::2]/", false},
        {"fd00::1", "https://[fd00::12]/", false},
        {"https://fd00::1", "https://[fd00::1]/", true},
        // Macros other than <local> match no address.
        {"<-loopback>", "https://updates.example/", false},
        {"<other>", "https://other/", false},
    };
    for (const BypassCase& c : cases) {
        const std::optional<Url> url = Url::Parse(c.Address);
        // Stops the whole test, not just the row, because the address is dereferenced right after.
        ASSERT_TRUE(url) << c.Address;
        EXPECT_EQ(ProxyRules::Bypasses(c.Bypass, *url), c.Direct)
            << c.Bypass << " for " << c.Address;
    }
}

TEST(ProxyRulesTest, LoopbackAddressesAreKnown) {
    const std::pair<const char*, bool> cases[] = {
        {"http://localhost:8080/", true}, {"http://LOCALHOST/", true},
        {"http://127.0.0.1/", true},      {"http://127.255.3.4/", true},
        {"http://127.1/", true},          {"http://[::1]:8080/", true},
        {"http://128.0.0.1/", false},     {"http://10.127.0.1/", false},
        {"http://127.example/", false},   {"http://localhost.example/", false},
        {"http://[::2]/", false},         {"http://updates.example/", false},
        {"http://2130706433/", true},
    };
    for (const auto& [address, loopback] : cases) {
        const std::optional<Url> url = Url::Parse(address);
        ASSERT_TRUE(url) << address;
        // The host comes out of a parsed address, so the short and decimal spellings test the
        // parser and the loopback check together.
        EXPECT_EQ(ProxyRules::IsLoopback(url->Host()), loopback) << address;
    }
    // The macro must be a whole entry of the list. Letter case and white space around it do not
    // matter, but one more character, as in "<-loopback>x", makes it something else.
    EXPECT_TRUE(ProxyRules::ProxiesLoopback("<local>;<-loopback>"));
    EXPECT_TRUE(ProxyRules::ProxiesLoopback(" <-LOOPBACK> "));
    EXPECT_FALSE(ProxyRules::ProxiesLoopback("<local>;<-loopback>x"));
    EXPECT_FALSE(ProxyRules::ProxiesLoopback(""));
}

struct RouteCase {
    const char* Proxies;
    const char* Bypass;
    const char* Address;
    ProxyRoute Route;
};

TEST(ProxyRulesTest, RoutesThroughTheProxyUnlessBypassed) {
    const ProxyRoute direct{.Use = ProxyRoute::Way::Direct};
    // Origin is not set, because Route is given the two lists and the address but not where the
    // lists came from.
    const ProxyRoute corp{.Use = ProxyRoute::Way::Proxy, .Proxy = "http://proxy.corp:8080"};
    // The bypass list is held against the host of the address and not that of the proxy, so
    // "*.corp" does not stop proxy.corp from being used for updates.example. A list with a proxy
    // for http only sends an https address direct and is no error.
    const RouteCase cases[] = {
        {"proxy.corp:8080", "", "https://updates.example/updates/", corp},
        {"proxy.corp:8080", "<local>;*.corp", "https://updates.example/updates/", corp},
        {"proxy.corp:8080", "*.example", "https://updates.example/updates/", direct},
        {"proxy.corp:8080", "<local>", "https://fileserver/updates/", direct},
        {"http=proxy.corp:8080", "", "https://updates.example/updates/", direct},
        {"", "", "https://updates.example/updates/", direct},
    };
    for (const RouteCase& c : cases) {
        const std::optional<Url> url = Url::Parse(c.Address);
        ASSERT_TRUE(url) << c.Address;
        EXPECT_EQ(ProxyRules::Route(c.Proxies, c.Bypass, *url), c.Route)
            << c.Proxies << " / " << c.Bypass << " for " << c.Address;
    }
}

}  // namespace
}  // namespace aw
