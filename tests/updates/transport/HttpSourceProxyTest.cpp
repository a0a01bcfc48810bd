#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "HttpSourceFixture.h"
#include "support/FakeProxy.h"
#include "support/ScopedVariable.h"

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

}  // namespace
}  // namespace aw::test
