/*
 * Drives a resolver with fixed settings while two lambdas stand in for the automatic configuration
 * and the environment, so the routes do not depend on the machine. The table test builds a new
 * resolver for each row, which keeps an answer remembered by one row from reaching the next. The
 * other two tests keep one resolver over several calls and watch how often the automatic lookup
 * runs, first for different servers in turn and then for eight threads at once.
 */
#include "updates/transport/ProxyResolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace aw {
namespace {

using Answer = std::optional<ProxyResolver::AutoAnswer>;

const ProxyRoute kDirect{.Use = ProxyRoute::Way::Direct};
const ProxyRoute kEnvironment{.Use = ProxyRoute::Way::Environment};

constexpr const char* kSettings = "the system's proxy settings";
constexpr const char* kAutomatic = "the system's automatic proxy configuration";

ProxyRoute Through(const char* proxy, const char* origin = kAutomatic) {
    return {.Use = ProxyRoute::Way::Proxy, .Proxy = proxy, .Origin = origin};
}

const ProxySettings kManual{.Proxy = "manual.corp:8080", .Bypass = "<local>;*.internal"};
// Holds a manual proxy besides detection, so that a lookup without an answer has something to fall
// back on. kScript has none, and the same missing answer there ends in a direct route.
const ProxySettings kDetect{.AutoDetect = true, .Proxy = "manual.corp:8080"};
const ProxySettings kScript{.AutoConfigUrl = "http://wpad.corp/proxy.pac"};

struct ResolveCase {
    const char* Name;
    ProxySettings Settings;
    // Names that count as set in the environment. The resolver is only told whether a name is
    // present, so no values are needed.
    std::set<std::string> Variables;
    // nullopt means that the lookup gave no answer. That differs from an answer with an empty
    // proxy, which is a decision to go direct.
    Answer Automatic;
    const char* Address;
    ProxyRoute Route;
};

TEST(ProxyResolverTest, ChoosesTheRouteOfEachAddress) {
    const char* site = "https://updates.example/";
    const ProxyRoute manual = Through("http://manual.corp:8080", kSettings);
    const ProxySettings loopback_too{.Proxy = "manual.corp:8080", .Bypass = "<-loopback>"};
    const Answer pac{{.Proxy = "pac.corp:1"}};
    // An answer is present here, so the manual proxy of kDetect must not be used in its place.
    const Answer direct{{.Proxy = ""}};
    const Answer list{{.Proxy = "https=pac.corp:1;pac.corp:2"}};
    const Answer bypassed{{.Proxy = "pac.corp:1", .Bypass = "*.example"}};
    const ResolveCase cases[] = {
        {"no settings", {}, {}, {}, site, kDirect},
        {"manual proxy", kManual, {}, {}, site, manual},
        {"manual bypass", kManual, {}, {}, "https://cdn.internal/", kDirect},
        {"the scheme's variable", kManual, {"https_proxy"}, {}, site, kEnvironment},
        {"all_proxy", kManual, {"all_proxy"}, {}, "http://updates.example/", kEnvironment},
        {"another scheme's variable", kManual, {"http_proxy"}, {}, site, manual},
        {"no_proxy alone", kManual, {"no_proxy"}, {}, site, manual},
        {"a variable wins over a script", kScript, {"https_proxy"}, pac, site, kEnvironment},
        {"loopback", kManual, {}, {}, "http://127.0.0.1:8080/", kDirect},
        {"loopback by name", kManual, {}, {}, "http://localhost:8080/", kDirect},
        {"loopback asked through", loopback_too, {}, {}, "http://127.0.0.1:8080/", manual},
        {"loopback with a script", kScript, {}, pac, "http://[::1]:8080/", kDirect},
        {"detected script", kDetect, {}, pac, site, Through("http://pac.corp:1")},
        {"detected script says direct", kDetect, {}, direct, site, kDirect},
        {"nothing detected: manual", kDetect, {}, {}, site, manual},
        {"a list", kScript, {}, list, "http://updates.example/", Through("http://pac.corp:2")},
        {"script's bypass", kScript, {}, bypassed, site, kDirect},
        {"script failed, no manual", kScript, {}, {}, site, kDirect},
    };
    for (const ResolveCase& c : cases) {
        ProxyResolver resolver(
            c.Settings, [&](const Url&) { return c.Automatic; },
            [&](std::string_view name) { return c.Variables.contains(std::string(name)); });
        const std::optional<Url> url = Url::Parse(c.Address);
        ASSERT_TRUE(url) << c.Name;
        EXPECT_EQ(resolver.RouteFor(*url), c.Route) << c.Name;
    }
}

TEST(ProxyResolverTest, AsksTheAutomaticConfigurationOncePerServer) {
    std::vector<std::string> asked;
    ProxyResolver resolver(
        kScript,
        [&](const Url& url) {
            asked.push_back(url.AbsoluteText());
            return Answer({.Proxy = "pac.corp:1"});
        },
        [](std::string_view) { return false; });

    // Scheme, host and port together make a server, and the path does not count. These six
    // addresses therefore cause four lookups, each made with the first address seen for its
    // server.
    for (const char* address :
         {"https://updates.example/a", "https://updates.example/b", "http://updates.example/a",
          "https://updates.example:8443/a", "https://cdn.example/a", "https://cdn.example/b"}) {
        EXPECT_EQ(resolver.RouteFor(*Url::Parse(address)), Through("http://pac.corp:1")) << address;
    }
    EXPECT_EQ(resolver.RouteFor(*Url::Parse("http://127.0.0.1/a")), kDirect);

    // The loopback address is never asked about: it goes direct.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "https://updates.example/a", "http://updates.example/a",
                         "https://updates.example:8443/a", "https://cdn.example/a"}));
}

TEST(ProxyResolverTest, ConcurrentFirstRequestsWaitForOneAnswer) {
    std::atomic<int> asked = 0;
    ProxyResolver resolver(
        kDetect,
        [&](const Url&) {
            ++asked;
            // Keeps the first lookup running while the other threads arrive. Without the pause it
            // could finish before they start, and the test would pass even if nobody waited.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return Answer({.Proxy = "pac.corp:1"});
        },
        [](std::string_view) { return false; });
    const Url url = *Url::Parse("https://updates.example/objects/ab/file");
    {
        // The threads join when this vector goes at the end of the block, so the count below is
        // read after all eight calls have returned.
        std::vector<std::jthread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back(
                [&] { EXPECT_EQ(resolver.RouteFor(url), Through("http://pac.corp:1")); });
        }
    }
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace aw
