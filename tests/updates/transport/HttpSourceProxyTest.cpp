#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "HttpSourceFixture.h"
#include "support/FakeProxy.h"
#include "support/ScopedVariable.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

using Targets = std::vector<std::string>;

// A proxy variable of the environment is libcurl's own business on Linux,
// and wins over the user's settings on Windows: either way it carries the
// request. The address is one that no name server knows, so only the proxy
// can deliver it.
TEST_F(HttpSourceTest, AProxyVariableOfTheEnvironmentCarriesTheRequests) {
    FakeProxy proxy(server_.Url());
    const ScopedVariable no_proxy("no_proxy", std::nullopt);
    const ScopedVariable upper_no_proxy("NO_PROXY", std::nullopt);
    const ScopedVariable http_proxy("http_proxy", "http://" + proxy.HostAndPort());
    const HttpSource source(*Url::Parse("http://updates.invalid/"), Settings());
    const std::string target = temp_ / "target";

    source.DownloadAsync(kPath, target, kSize, {}, {});
    EXPECT_EQ(source.ReadAsync("empty", 0, {}), Bytes());

    EXPECT_EQ(FileSystem::ReadAllBytes(target), Pattern(kSize));
    EXPECT_EQ(proxy.Targets(),
              (Targets{"http://updates.invalid/objects/ab/file", "http://updates.invalid/empty"}));
}

// A proxy that is down must not read as a dead update server: the failure
// names the proxy and the variable that set it (without its password), and
// only where the request went through it.
TEST_F(HttpSourceTest, AProxyThatIsDownIsNamedWithTheVariableThatSetIt) {
    const std::string down = [&] {
        const FakeProxy gone(server_.Url());
        return gone.HostAndPort();
    }();
    std::list<ScopedVariable> cleared;
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
        cleared.emplace_back(name, std::nullopt);
    }
    struct Case {
        const char* Variable;
        std::string Value;
        std::string Address;
        std::string Through;  // what the message says after "GET empty"
    };
    const Case cases[] = {
        {"http_proxy", "http://" + down, "http://updates.invalid/",
         " through the proxy http://" + down + " (the environment variable http_proxy)"},
        {"all_proxy", down, "https://updates.invalid/",
         " through the proxy " + down + " (the environment variable all_proxy)"},
        {"https_proxy", "http://player:secret@" + down + "/", "https://updates.invalid/",
         " through the proxy http://" + down + "/ (the environment variable https_proxy)"},
        // Straight to a server that is down itself: no proxy to name.
        {"no_proxy", "127.0.0.1", "http://" + down + "/", ""},
    };
    const ScopedVariable proxy("http_proxy", "http://" + down);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Variable);
        const ScopedVariable variable(row.Variable, row.Value);
        const HttpSource source(*Url::Parse(row.Address), Settings());
        try {
            source.ReadAsync("empty", 0, {});
            ADD_FAILURE() << "no failure";
        } catch (const HttpRequestError& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with("GET empty" + row.Through + ": ")) << message;
            EXPECT_NE(message.find(down.substr(down.find(':') + 1)), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace aw::test
