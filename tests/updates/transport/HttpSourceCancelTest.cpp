#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "HttpSourceFixture.h"
#include "updates/base/Errors.h"
#include "updates/transport/HttpSource.h"

namespace aw::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each case waits far longer than the test would run without the caller's
// stop; the time from the stop to the end is measured loosely, so that only
// a call that ignores the stop fails.
constexpr auto kLongWait = 60s;
constexpr auto kLoosely = 10s;

class HttpSourceCancelTest : public HttpSourceTest {
protected:
    // Patient limits and real pauses, so that only the caller's stop can end a wait.
    HttpSource PatientSource() {
        HttpSourceSettings settings;
        settings.RetryDelay = kLongWait;
        settings.StallLimit = kLongWait;
        settings.ReadLimit = kLongWait;
        return HttpSource(*Url::Parse(server_.Url()), settings);
    }

    // Runs `call` with a token that another thread stops once `ready` holds
    // (and a moment later, so that the call is waiting). Expects the call to
    // end with a plain OperationCancelledError soon after the stop.
    void ExpectStopsSoon(const std::function<bool()>& ready,
                         const std::function<void(const std::stop_token&)>& call) {
        std::stop_source stop;
        std::atomic<Clock::time_point> stopped_at{Clock::time_point::max()};
        std::jthread stopper([&](std::stop_token quit) {
            while (!ready() && !quit.stop_requested()) {
                std::this_thread::sleep_for(5ms);
            }
            std::this_thread::sleep_for(50ms);
            stopped_at = Clock::now();
            stop.request_stop();
        });
        try {
            call(stop.get_token());
            ADD_FAILURE() << "the call ended without an error";
        } catch (const std::exception& error) {
            EXPECT_EQ(KindOf(error), "OperationCancelledError") << error.what();
        }
        EXPECT_LT(Clock::now() - stopped_at.load(), kLoosely);
    }

    bool Requested() const { return !server_.Requests().empty(); }
};

TEST_F(HttpSourceCancelTest, StopDuringTheBodyEndsTheDownload) {
    server_.AddFault(kPath, {.ChunkInterval = 100ms, .ChunkBytes = 1000});
    const HttpSource source = PatientSource();
    std::atomic<bool> receiving = false;

    ExpectStopsSoon([&] { return receiving.load(); },
                    [&](const std::stop_token& cancel) {
                        source.DownloadAsync(
                            kPath, temp_ / "target", kSize, [&](std::int64_t) { receiving = true; },
                            cancel);
                    });
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(HttpSourceCancelTest, StopEndsAStalledConnection) {
    for (const auto& [before, after] : {std::pair(kLongWait, 0s), std::pair(0s, kLongWait)}) {
        server_.ClearRequests();
        server_.AddFault(kPath, {.StallBeforeHeaders = before, .StallAfterHeaders = after}, 1);
        const HttpSource source = PatientSource();

        ExpectStopsSoon([&] { return Requested(); },
                        [&](const std::stop_token& cancel) {
                            source.DownloadAsync(kPath, temp_ / "target", kSize, {}, cancel);
                        });
        EXPECT_EQ(server_.Requests().size(), 1u);
    }
}

TEST_F(HttpSourceCancelTest, StopDuringAPauseEndsTheCall) {
    server_.AddFault(kPath, {.Status = 503});
    const HttpSource source = PatientSource();

    ExpectStopsSoon([&] { return Requested(); },
                    [&](const std::stop_token& cancel) { source.ReadAsync(kPath, kSize, cancel); });
    EXPECT_EQ(server_.Requests().size(), 1u) << "the stop is never retried";
}

TEST_F(HttpSourceCancelTest, StoppedTokenSendsNothing) {
    std::stop_source stop;
    stop.request_stop();
    const HttpSource source = PatientSource();

    EXPECT_THROW(source.ReadAsync(kPath, kSize, stop.get_token()), OperationCancelledError);
    EXPECT_THROW(source.DownloadAsync(kPath, temp_ / "target", kSize, {}, stop.get_token()),
                 OperationCancelledError);
    EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace aw::test
