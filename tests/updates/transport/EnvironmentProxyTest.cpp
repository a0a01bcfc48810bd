/*
 * Runs a table of environments and addresses through EnvironmentProxy::For and compares the proxy
 * it finds, together with the name of the variable that supplied it. Each row brings its variables
 * as a map, handed over through a lookup function, so a row sets up its case without changing the
 * environment of the test process.
 */
#include "updates/transport/EnvironmentProxy.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace aw {
namespace {

using Variables = std::map<std::string, std::string>;
using Proxy = EnvironmentProxy::Proxy;

struct EnvironmentCase {
    const char* Name;
    Variables Set;
    const char* Address;
    // Empty when no proxy is to be named, either because none applies or because, as with a range
    // in no_proxy, the answer is uncertain.
    std::optional<Proxy> Expected;
};

TEST(EnvironmentProxyTest, FindsTheProxyThatLibcurlTakes) {
    const Proxy https{"http://p:1", "https_proxy"};
    const Variables only_https = {{"https_proxy", "http://p:1"}};
    // Adds the common https_proxy to a row's own variables, so that an empty result in such a row
    // comes from what the row added. Entries already in the row would win, as insert does not
    // overwrite.
    const auto with = [&](Variables more) {
        more.insert(only_https.begin(), only_https.end());
        return more;
    };
    const char* site = "https://updates.example/";
    // The no_proxy rows show that names match by whole labels from the right, ignoring case:
    // ".example" and "example." cover updates.example, "xample" does not. Addresses match only as
    // a whole, so "0.1" does not cover 10.0.0.1. If both spellings are set, the lower-case one
    // alone counts: "x" matches nothing, and the "example" in NO_PROXY is not consulted.
    const EnvironmentCase cases[] = {
        {"none", {}, site, std::nullopt},
        {"the scheme's", only_https, site, https},
        {"upper case", {{"HTTPS_PROXY", "u:2"}}, site, Proxy{"u:2", "HTTPS_PROXY"}},
        {"lower case first", with({{"HTTPS_PROXY", "u:2"}}), site, https},
        {"never HTTP_PROXY", {{"HTTP_PROXY", "u:2"}}, "http://updates.example/", std::nullopt},
        {"all_proxy", {{"all_proxy", "a:3"}}, site, Proxy{"a:3", "all_proxy"}},
        {"ALL_PROXY", {{"ALL_PROXY", "a:3"}}, site, Proxy{"a:3", "ALL_PROXY"}},
        {"the scheme's first", with({{"all_proxy", "a:3"}}), site, https},
        {"another scheme's", {{"http_proxy", "h:4"}}, site, std::nullopt},
        {"no_proxy *", with({{"no_proxy", "*"}}), site, std::nullopt},
        {"no_proxy the host", with({{"no_proxy", "UPDATES.example"}}), site, std::nullopt},
        {"no_proxy a domain", with({{"no_proxy", "a.b, .example"}}), site, std::nullopt},
        {"no_proxy a trailing dot", with({{"no_proxy", "example."}}), site, std::nullopt},
        {"no_proxy another domain", with({{"no_proxy", "xample,other.example"}}), site, https},
        {"NO_PROXY", with({{"NO_PROXY", "example"}}), site, std::nullopt},
        {"no_proxy before NO_PROXY", with({{"no_proxy", "x"}, {"NO_PROXY", "example"}}), site,
         https},
        {"no_proxy an address", with({{"no_proxy", "10.0.0.1"}}), "https://10.0.0.1/",
         std::nullopt},
        {"no_proxy another address", with({{"no_proxy", "10.0.0.2"}}), "https://10.0.0.1/", https},
        {"no_proxy an IPv6 address", with({{"no_proxy", "fd00::1"}}), "https://[fd00::1]/",
         std::nullopt},
        {"no_proxy a name is no address", with({{"no_proxy", "0.1"}}), "https://10.0.0.1/", https},
        // A range could go either way: better no name than a wrong one.
        {"no_proxy a range", with({{"no_proxy", "10.0.0.0/8"}}), "https://10.0.0.1/", std::nullopt},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A variable that the row does not set gives nullopt, which keeps it distinct from one set
        // to an empty string.
        const auto variable = [&](std::string_view name) -> std::optional<std::string> {
            const auto found = c.Set.find(std::string(name));
            return found == c.Set.end() ? std::nullopt : std::optional(found->second);
        };
        // The parsed address is dereferenced unchecked, so a new row needs an address that
        // Url::Parse accepts.
        EXPECT_EQ(EnvironmentProxy::For(*Url::Parse(c.Address), variable), c.Expected);
    }
}

}  // namespace
}  // namespace aw
