/*
 * Checks what HttpSource does when the server answers with a redirect. Faults on kPath send the
 * client to a copy of the test file under kMirrorPath, and the request logs of both paths show
 * whether it went there and with which Range header. Redirects are followed within one attempt,
 * without a pause, but not from HTTPS down to HTTP and not without end.
 */
#include <gtest/gtest.h>

#include "HttpSourceFixture.h"
#include "support/Throws.h"
#include "updates/base/Errors.h"
#include "updates/transport/HttpSource.h"

namespace aw::test {
namespace {

constexpr const char* kMirrorPath = "mirror/objects/ab/file";

// The test file also lies under "mirror/", where redirects send the client.
class HttpSourceRedirectTest : public HttpSourceTest {
protected:
    HttpSourceRedirectTest() {
        FileSystem::CreateDirectories(temp_ / "site/mirror/objects/ab");
        FileSystem::WriteAllBytes(temp_ / (std::string("site/") + kMirrorPath), Pattern(kSize));
    }

    // `location` may be a path on the same server ("/mirror/...") or a full URL; the tests use
    // both.
    static FakeFault RedirectTo(int status, std::string location) {
        return {.Status = status, .Location = std::move(location)};
    }
};

TEST_F(HttpSourceRedirectTest, ReadsAndDownloadsFollowEveryRedirectStatus) {
    const HttpSource source = Source();
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        const std::string target = temp_ / ("target-" + std::to_string(status));
        server_.ClearRequests();
        // The fault lasts for two requests, one for the read and one for the download below, which
        // gives the two requests per path counted at the end of the loop.
        server_.AddFault(kPath, RedirectTo(status, std::string("/") + kMirrorPath), 2);

        EXPECT_EQ(source.ReadAsync(kPath, kSize, {}), Pattern(kSize));
        source.DownloadAsync(kPath, target, kSize, {}, {});

        // The redirect's own body never reaches the caller.
        EXPECT_EQ(FileSystem::ReadAllBytes(target), Pattern(kSize));
        EXPECT_EQ(server_.RequestsFor(kPath).size(), 2u);
        EXPECT_EQ(server_.RequestsFor(kMirrorPath).size(), 2u);
    }
    EXPECT_TRUE(pauses_.empty());
}

TEST_F(HttpSourceRedirectTest, AResumedDownloadAsksTheMirrorForTheMissingTail) {
    const std::string target = temp_ / "target";
    // These 50000 bytes are a correct start of the file, so the download continues from them. The
    // Range header has to survive the redirect, or the mirror would send the whole file.
    FileSystem::WriteAllBytes(target, Prefix(50000));
    server_.AddFault(kPath, RedirectTo(307, server_.Url() + kMirrorPath));

    Source().DownloadAsync(kPath, target, kSize, {}, {});

    EXPECT_EQ(FileSystem::ReadAllBytes(target), Pattern(kSize));
    ASSERT_EQ(server_.RequestsFor(kMirrorPath).size(), 1u);
    EXPECT_EQ(server_.RequestsFor(kMirrorPath)[0].Range, "bytes=50000-");
}

TEST_F(HttpSourceRedirectTest, ARedirectFromHttpsToHttpIsAFailureAndNotFollowed) {
    FakeUpdateServer secure(temp_ / "site", FakeUpdateServer::Scheme::Https);
    // The Location points at the plain HTTP server of the fixture, which could deliver the file if
    // it were asked.
    secure.AddFault(kPath, RedirectTo(302, server_.Url() + kMirrorPath));
    HttpSourceSettings settings = Settings();
    settings.CaFile = secure.CaFile();
    const HttpSource source(*Url::Parse(ByName(secure.Url())), settings);

    // The redirect itself becomes the error, with its own status, and is not retried.
    EXPECT_EQ(ThrownMessage<HttpStatusException>([&] { source.ReadAsync(kPath, kSize, {}); }),
              "GET objects/ab/file: 302 Found");
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_TRUE(pauses_.empty());
}

TEST_F(HttpSourceRedirectTest, ARedirectLoopEndsInARequestError) {
    // The path redirects to itself, so following it can never reach a body. The call ends as a
    // request error, not as a status error with 302.
    server_.AddFault(kPath, RedirectTo(302, std::string("/") + kPath));
    const HttpSource source = Source();

    const std::string message =
        ThrownMessage<HttpRequestError>([&] { source.ReadAsync(kPath, kSize, {}); });

    EXPECT_TRUE(message.starts_with("GET objects/ab/file: ")) << message;
}

}  // namespace
}  // namespace aw::test
