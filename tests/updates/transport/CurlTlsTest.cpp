#include "updates/transport/CurlTls.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "updates/base/BuildSettings.h"

namespace aw {
namespace {

// Wine's certificate chains report an unreachable revocation server where
// libcurl's Schannel code does not look, so a handshake there passes either
// way; the option itself is what Windows needs.
TEST(CurlTlsTest, OnlySchannelIsToldToTakeAnUnreachableRevocationServerAsNoAnswer) {
    const long expected =
        BuildSettings::Platform == "win-x64" ? long{CURLSSLOPT_REVOKE_BEST_EFFORT} : 0L;

    EXPECT_EQ(CurlTls::SslOptions(), expected);
    // Revocation stays checked: a revoked certificate still fails.
    EXPECT_EQ(CurlTls::SslOptions() & CURLSSLOPT_NO_REVOKE, 0);
}

}  // namespace
}  // namespace aw
