/*
 * Checks how HttpSource opens, shares and loses connections, against local servers that log the
 * requests they receive. The client port of a request identifies its connection, so counting
 * distinct ports shows reuse and the cap on parallel connections. The remaining tests cover the
 * base address, HTTPS with the server's CA file, and failures of the handshake, the connection,
 * the local file and the scheme. There pauses_ from the fixture tells retries apart from final
 * errors: five entries mean six attempts, an empty list means that the first attempt settled the
 * call.
 */
#include <gtest/gtest.h>

#include <exception>
#include <set>
#include <thread>
#include <vector>

#include "HttpSourceFixture.h"
#include "support/FileText.h"
#include "support/Throws.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/transport/HttpSource.h"

namespace aw::test {
namespace {

using namespace std::chrono_literals;

class HttpSourceConnectionTest : public HttpSourceTest {
protected:
    // Downloads the test file `count` times at once, each to a target of its
    // own; returns the client ports the server saw.
    std::set<int> DownloadAtOnce(const HttpSource& source, int count) {
        // Drops the requests of earlier rounds, so the returned ports belong to this round alone;
        // a caller that wants several rounds merges the sets itself.
        server_.ClearRequests();
        // One slot per thread, sized before the first thread starts: the threads write to
        // different elements of a vector that no longer moves, so no lock is needed.
        std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
        {
            // The inner scope ends with the jthread destructors, which join. The errors and the
            // server's log are therefore read after the last download has ended, and the captured
            // references outlive the threads.
            std::vector<std::jthread> threads;
            for (int i = 0; i < count; ++i) {
                // `i` is captured by value because the loop goes on changing it while the thread
                // runs.
                threads.emplace_back([&, i] {
                    const std::string target = temp_ / ("target-" + std::to_string(i));
                    // A second round uses the same names. A complete target left by the first
                    // would make the download send nothing, and no port would be seen.
                    FileSystem::RemoveFile(target);
                    try {
                        source.DownloadAsync(kPath, target, kSize, {}, {});
                        EXPECT_EQ(FileSystem::ReadAllBytes(target), Pattern(kSize));
                    } catch (...) {
                        // An exception that leaves a thread's function ends the process, so it is
                        // carried over to the calling thread.
                        errors[static_cast<std::size_t>(i)] = std::current_exception();
                    }
                });
            }
        }
        // Rethrows the error with the lowest index; later ones are dropped.
        for (const std::exception_ptr& error : errors) {
            if (error) {
                std::rethrow_exception(error);
            }
        }
        std::set<int> ports;
        for (const auto& request : server_.Requests()) {
            ports.insert(request.RemotePort);
        }
        return ports;
    }

    // Every transfer lasts a while, so that the downloads overlap.
    void SlowDown() { server_.AddFault(kPath, {.ChunkInterval = 20ms, .ChunkBytes = 50000}); }
};

TEST_F(HttpSourceConnectionTest, ReusesItsConnectionAcrossCalls) {
    const HttpSource source = Source();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(source.ReadAsync(kPath, kSize, {}), Pattern(kSize));
    }
    const auto requests = server_.Requests();
    // An assertion and not an expectation, because front() below needs a non-empty list. Exactly
    // five also means that no read was retried.
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.RemotePort, requests.front().RemotePort);
    }
}

TEST_F(HttpSourceConnectionTest, ReusesConnectionsAcrossConcurrentDownloads) {
    // 200000 bytes in pieces of 50000 make four pieces 20 ms apart, long enough for eight threads
    // to be in flight together.
    SlowDown();
    const HttpSource source = Source();
    std::set<int> ports = DownloadAtOnce(source, 8);
    // The union of both rounds: if the second opened fresh connections instead of reusing idle
    // ones, their new ports would push the size past eight.
    ports.merge(DownloadAtOnce(source, 8));
    // A connection opens only when every open one is busy, so sixteen
    // downloads eight at a time never need more than eight.
    EXPECT_LE(ports.size(), 8u);
}

TEST_F(HttpSourceConnectionTest, OpensAtMostSixteenConnections) {
    SlowDown();
    const HttpSource source = Source();
    // With 24 downloads for 16 connections, some have to wait for a free one. DownloadAtOnce
    // rethrows errors, so waiting must not make a download fail either.
    EXPECT_LE(DownloadAtOnce(source, 24).size(), 16u);
}

TEST_F(HttpSourceConnectionTest, BaseWithAndWithoutSlashServeTheSameFolder) {
    FileSystem::CreateDirectories(temp_ / "site/updates/channels");
    FileSystem::WriteAllBytes(temp_ / "site/updates/channels/stable.json", ToBytes("{}"));
    const std::string folder = server_.Url() + "updates";
    // By the usual rules for relative URLs, a base without a final slash loses its last segment:
    // "channels/stable.json" would resolve beside "updates", not inside it. Both spellings must
    // therefore end up with the slash.
    const HttpSource bare(*Url::Parse(folder), Settings());
    const HttpSource slashed(*Url::Parse(folder + "/"), Settings());

    EXPECT_EQ(bare.Describe(), folder + "/");
    EXPECT_EQ(slashed.Describe(), folder + "/");
    // The cap of 2 is exactly the length of "{}".
    EXPECT_EQ(bare.ReadAsync("channels/stable.json", 2, {}), ToBytes("{}"));
    EXPECT_EQ(slashed.ReadAsync("channels/stable.json", 2, {}), ToBytes("{}"));
    EXPECT_EQ(server_.RequestsFor("updates/channels/stable.json").size(), 2u);
}

TEST_F(HttpSourceConnectionTest, DownloadsOverHttpsFromATrustedServer) {
    // Serves the same folder as server_, so the fixture's test file is there under kPath as well.
    FakeUpdateServer secure(temp_ / "site", FakeUpdateServer::Scheme::Https);
    HttpSourceSettings settings = Settings();
    settings.CaFile = secure.CaFile();
    const HttpSource source(*Url::Parse(ByName(secure.Url())), settings);
    const std::string target = temp_ / "target";

    source.DownloadAsync(kPath, target, kSize, {}, {});

    EXPECT_EQ(FileSystem::ReadAllBytes(target), Pattern(kSize));
    EXPECT_EQ(secure.RequestsFor(kPath).size(), 1u);
}

// Behind firewalls and captive portals a certificate's revocation server is
// often out of reach; that is no answer, not a refusal. (Under Wine this
// passes with or without the Windows setting, see CurlTlsTest; it shows the
// Schannel handshake with a trusted certificate.)
TEST_F(HttpSourceConnectionTest, AnUnreachableRevocationServerIsNoAnswer) {
    // Nothing listens on port 1 of the loopback address.
    FakeUpdateServer secure(temp_ / "site", FakeUpdateServer::Scheme::Https,
                            "http://127.0.0.1:1/revoked.crl");
    HttpSourceSettings settings = Settings();
    settings.CaFile = secure.CaFile();
    const HttpSource source(*Url::Parse(ByName(secure.Url())), settings);
    const std::string target = temp_ / "target";

    source.DownloadAsync(kPath, target, kSize, {}, {});

    EXPECT_EQ(FileSystem::ReadAllBytes(target), Pattern(kSize));
    // A failed handshake that a later attempt made up for would have left a pause here.
    EXPECT_TRUE(pauses_.empty());
}

TEST_F(HttpSourceConnectionTest, UntrustedCertificateIsARequestError) {
    if (BuildSettings::Platform == "win-x64") {
        GTEST_SKIP() << "Schannel under Wine accepts a certificate for the wrong host: a refused "
                        "certificate is shown on Linux";
    }
    FakeUpdateServer secure(temp_ / "site", FakeUpdateServer::Scheme::Https);
    // Settings() names no CA file, so nothing vouches for the certificate of the test server.
    const HttpSource source(*Url::Parse(secure.Url()), Settings());

    const std::string message =
        ThrownMessage<HttpRequestError>([&] { source.ReadAsync(kPath, kSize, {}); });

    EXPECT_TRUE(message.starts_with("GET objects/ab/file: ")) << message;
    EXPECT_EQ(pauses_.size(), 5u) << "a TLS failure is tried again";
    // The handshake fails before HTTP starts, so the server logs no request in any of the six
    // attempts.
    EXPECT_TRUE(secure.Requests().empty());
}

TEST_F(HttpSourceConnectionTest, RefusedConnectionIsARequestError) {
    // Nothing listens on port 1 of the loopback address.
    const HttpSource source(*Url::Parse("http://127.0.0.1:1/"), Settings());

    const std::string message =
        ThrownMessage<HttpRequestError>([&] { source.ReadAsync(kPath, kSize, {}); });

    EXPECT_TRUE(message.starts_with("GET objects/ab/file: ")) << message;
    EXPECT_EQ(pauses_.size(), 5u);
}

TEST_F(HttpSourceConnectionTest, FailingLocalWriteIsTheFileSystemsError) {
    // The folder "missing" is never created, so the target cannot be opened although the server
    // answers normally.
    const std::string target = temp_ / "missing/target.part";
    const HttpSource source = Source();

    EXPECT_EQ(ThrownMessage<FileNotFoundError>(
                  [&] { source.DownloadAsync(kPath, target, kSize, {}, {}); }),
              target + ": " + std::string(test::kMissingFolderText));
    EXPECT_EQ(pauses_.size(), 5u) << "an I/O error on the target is tried again";
}

TEST_F(HttpSourceConnectionTest, SchemeOtherThanHttpIsRefusedAtOnce) {
    // The address parses, so the refusal comes from the call and not from Url::Parse. With no
    // pause recorded, it is not taken for a network failure worth another attempt.
    const HttpSource source(*Url::Parse("ftp://127.0.0.1/"), Settings());

    const std::string message =
        ThrownMessage<InvalidOperationError>([&] { source.ReadAsync(kPath, kSize, {}); });

    EXPECT_TRUE(message.starts_with("GET objects/ab/file: ")) << message;
    EXPECT_TRUE(pauses_.empty());
}

}  // namespace
}  // namespace aw::test
