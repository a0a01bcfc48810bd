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

ProxyRoute Through(const char* proxy) {
    return {.Use = ProxyRoute::Way::Proxy, .Proxy = proxy};
}

const ProxySettings kManual{.Proxy = "manual.corp:8080", .Bypass = "<local>;*.internal"};
const ProxySettings kDetect{.AutoDetect = true, .Proxy = "manual.corp:8080"};
const ProxySettings kScript{.AutoConfigUrl = "http://wpad.corp/proxy.pac"};

struct ResolveCase {
    const char* Name;
    ProxySettings Settings;
    std::set<std::string> Variables;
    Answer Automatic;
    const char* Address;
    ProxyRoute Route;
};

TEST(ProxyResolverTest, ChoosesTheRouteOfEachAddress) {
    const ResolveCase cases[] = {
        {"no settings", {}, {}, {}, "https://updates.example/", kDirect},
        {"manual proxy", kManual, {}, {}, "https://updates.example/", Through("http://manual.corp:8080")},
        {"manual bypass", kManual, {}, {}, "https://cdn.internal/", kDirect},
        {"the scheme's variable", kManual, {"https_proxy"}, {}, "https://updates.example/", kEnvironment},
        {"all_proxy", kManual, {"all_proxy"}, {}, "http://updates.example/", kEnvironment},
        {"another scheme's variable", kManual, {"http_proxy"}, {}, "https://updates.example/",
         Through("http://manual.corp:8080")},
        {"no_proxy alone", kManual, {"no_proxy"}, {}, "https://updates.example/",
         Through("http://manual.corp:8080")},
        {"a variable wins over a script", kScript, {"https_proxy"}, Answer({.Proxy = "pac.corp:1"}),
         "https://updates.example/", kEnvironment},
        {"loopback", kManual, {}, {}, "http://127.0.0.1:8080/", kDirect},
        {"loopback by name", kManual, {}, {}, "http://localhost:8080/", kDirect},
        {"loopback asked through", {.Proxy = "manual.corp:8080", .Bypass = "<-loopback>"}, {}, {},
         "http://127.0.0.1:8080/", Through("http://manual.corp:8080")},
        {"loopback with a script", kScript, {}, Answer({.Proxy = "pac.corp:1"}),
         "http://[::1]:8080/", kDirect},
        {"detected script", kDetect, {}, Answer({.Proxy = "pac.corp:3128"}),
         "https://updates.example/", Through("http://pac.corp:3128")},
        {"detected script says direct", kDetect, {}, Answer({.Proxy = ""}),
         "https://updates.example/", kDirect},
        {"nothing detected: manual", kDetect, {}, {}, "https://updates.example/",
         Through("http://manual.corp:8080")},
        {"script's list", kScript, {}, Answer({.Proxy = "https=pac.corp:1;pac.corp:2"}),
         "http://updates.example/", Through("http://pac.corp:2")},
        {"script's bypass", kScript, {}, Answer({.Proxy = "pac.corp:1", .Bypass = "*.example"}),
         "https://updates.example/", kDirect},
        {"script failed, no manual", kScript, {}, {}, "https://updates.example/", kDirect},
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

    for (const char* address :
         {"https://updates.example/a", "https://updates.example/b", "http://updates.example/a",
          "https://updates.example:8443/a", "https://cdn.example/a", "https://cdn.example/b"}) {
        EXPECT_EQ(resolver.RouteFor(*Url::Parse(address)), Through("http://pac.corp:1")) << address;
    }
    EXPECT_EQ(resolver.RouteFor(*Url::Parse("http://127.0.0.1/a")), kDirect);

    // The loopback address is never asked about: it goes direct.
    EXPECT_EQ(asked, (std::vector<std::string>{"https://updates.example/a", "http://updates.example/a",
                                               "https://updates.example:8443/a",
                                               "https://cdn.example/a"}));
}

TEST(ProxyResolverTest, ConcurrentFirstRequestsWaitForOneAnswer) {
    std::atomic<int> asked = 0;
    ProxyResolver resolver(
        kDetect,
        [&](const Url&) {
            ++asked;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return Answer({.Proxy = "pac.corp:1"});
        },
        [](std::string_view) { return false; });
    const Url url = *Url::Parse("https://updates.example/objects/ab/file");
    {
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
