/*
 * Checks how the installer chooses between a saved address and the built-in one when it reads the
 * channel file. Each address is a fake server with its own release tree, and a FallbackSource
 * holds both. The first successful read decides the source for the run: the saved address if it
 * answers properly, otherwise the default. A cancelled read, or one where both addresses fail,
 * leaves the choice open. The tests tell the outcomes apart by the log lines, the requests each
 * server saw and the state of the source.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "InstallerFixture.h"
#include "support/ExpectThrows.h"
#include "updates/base/Errors.h"
#include "updates/format/Format.h"
#include "updates/transport/FallbackSource.h"

namespace aw::test {
namespace {

using namespace std::chrono_literals;

const std::string kChannel = Format::ChannelPath("stable");

ReleaseBuilder OneRelease() {
    // One file in the release means that a check of an empty client must find exactly one file to
    // fetch.
    return {.Releases = {{.Version = kV1, .Files = {{"a", "alpha"}}}}};
}

// A saved address and the built-in one, each a fake server with a signed
// release, behind one FallbackSource.
class ChannelFallbackTest : public InstallerTest {
protected:
    // Only the saved side varies; the default gets a good release. Each step needs the one before:
    // trees, then servers, then the source over both, then the installer.
    void Start(const ReleaseBuilder& saved, InstallerOptions options = {}) {
        saved_tree_.emplace(saved.Build(temp_ / "saved"));
        // This tree has the same version as the usual saved one, so the version read does not tell
        // which server answered. The tests look at Current() and the request lists for that.
        default_tree_.emplace(OneRelease().Build(temp_ / "default"));
        saved_ = std::make_unique<FakeUpdateServer>(saved_tree_->Folder());
        default_ = std::make_unique<FakeUpdateServer>(default_tree_->Folder());
        fallback_ = std::make_shared<FallbackSource>(SourceFor(*saved_), SourceFor(*default_));
        installer_ = MakeInstaller(fallback_, options);
    }

    ChannelFile Read(const std::stop_token& cancel = {}) {
        return installer_->ReadChannelAsync(cancel);
    }

    std::string FailedLine(std::string_view reason) const {
        return saved_->Url() + " failed (" + std::string(reason) + "); trying " + default_->Url() +
               " for this run";
    }

    std::string UsingDefaultLine() const {
        return "using " + default_->Url() +
               " for this run; the saved address is kept for the next start";
    }

    std::optional<ReleaseTree> saved_tree_;
    std::optional<ReleaseTree> default_tree_;
    std::unique_ptr<FakeUpdateServer> saved_;
    std::unique_ptr<FakeUpdateServer> default_;
    std::shared_ptr<FallbackSource> fallback_;
};

TEST_F(ChannelFallbackTest, ASavedAddressThatAnswersServesTheRunWithoutALogLine) {
    Start(OneRelease());

    EXPECT_EQ(Read().Version, kV1);

    EXPECT_TRUE(fallback_->Decided());
    EXPECT_EQ(fallback_->Current(), fallback_->Primary());
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(default_->Requests().empty());
}

// How the saved address fails, and the reason the log gives for leaving it.
struct SavedFailure {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    std::string Name;
    // Changes the release before it is built, while Fault acts on the running server. Either may
    // be empty.
    std::function<void(ReleaseBuilder&)> Describe;
    std::function<void(FakeUpdateServer&)> Fault;
    std::string Reason;  // {saved} stands for the saved address
    // The saved address's time limit: short only where it is the failure,
    // so that a busy machine cannot turn the other failures into a timeout.
    std::chrono::milliseconds Limit = std::chrono::minutes(2);
};

// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const SavedFailure& failure, std::ostream* out) {
    *out << failure.Name;
}

class SavedAddressFailureTest : public ChannelFallbackTest,
                                public ::testing::WithParamInterface<SavedFailure> {};

TEST_P(SavedAddressFailureTest, FallsBackToTheDefaultForThisRun) {
    ReleaseBuilder saved = OneRelease();
    if (GetParam().Describe) {
        GetParam().Describe(saved);
    }
    // The release must be altered before this call and faults added after it, since the servers
    // exist only from here on.
    Start(saved, {.SavedAddressLimit = GetParam().Limit});
    if (GetParam().Fault) {
        GetParam().Fault(*saved_);
    }

    EXPECT_EQ(Read().Version, kV1);

    std::string reason = GetParam().Reason;
    if (const auto at = reason.find("{saved}"); at != std::string::npos) {
        // Seven is the length of "{saved}". The address is known only once the server runs, so the
        // table of cases cannot hold it.
        reason.replace(at, 7, saved_->Url());
    }
    // The first line is logged on leaving the saved address, the second once the default has
    // answered. If the default fails too, only the first appears.
    EXPECT_EQ(log_, (std::vector<std::string>{FailedLine(reason), UsingDefaultLine()}));
    EXPECT_TRUE(fallback_->Decided());
    EXPECT_EQ(fallback_->Current(), fallback_->Secondary());

    // Every later read of the run goes to the default address alone.
    saved_->ClearRequests();
    EXPECT_EQ(installer_->CheckAsync(client_, {}).ToFetch.size(), 1u);
    EXPECT_TRUE(saved_->Requests().empty());
    EXPECT_EQ(default_->RequestsFor(Format::ManifestPath(kV1, "linux-x64")).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SavedAddressFailureTest,
    ::testing::Values(
        SavedFailure{"slow",
                     {},
                     [](FakeUpdateServer& server) {
                         // The stall is far longer than the 300 ms limit, so it is the limit that
                         // ends the read.
                         server.AddFault(kChannel, {.StallBeforeHeaders = 60s});
                     },
                     "no answer within 300 ms",
                     300ms},
        SavedFailure{"unsigned",
                     [](ReleaseBuilder& b) { b.Signer = TestSigner::Generate(); },
                     {},
                     "{saved}: the channel file is not signed by a Ashfen Warden release key"},
        SavedFailure{"missing",
                     {},
                     [](FakeUpdateServer& server) { server.AddFault(kChannel, {.Status = 404}); },
                     "GET channels/stable.json: 404 Not Found"},
        SavedFailure{"invalid",
                     [](ReleaseBuilder& b) { b.RemindMinutes = 0; },
                     {},
                     "remindMinutes must be 1 to 1440"}),
    [](const ::testing::TestParamInfo<SavedFailure>& param) { return param.param.Name; });

TEST_F(ChannelFallbackTest, TheCallersCancellationPassesWithNothingLoggedAndLeavesItOpen) {
    Start(OneRelease());
    saved_->AddFault(kChannel, {.StallBeforeHeaders = 60s});
    std::stop_source caller;
    std::jthread cancel_later([&] {
        // The stall outlasts the test; only the caller's stop ends this read.
        while (saved_->RequestsFor(kChannel).empty()) {
            std::this_thread::sleep_for(1ms);
        }
        caller.request_stop();
    });

    ExpectThrows<OperationCancelledError>([&] { Read(caller.get_token()); },
                                          "the operation was cancelled");

    // A cancellation says nothing about the saved address, so it is not logged as a failure and
    // the default is never asked.
    EXPECT_TRUE(log_.empty());
    EXPECT_FALSE(fallback_->Decided());
    EXPECT_TRUE(default_->Requests().empty());
}

TEST_F(ChannelFallbackTest, WhenBothFailTheDefaultsErrorPassesAndTheNextReadTriesTheSavedOne) {
    Start(OneRelease());
    // The last argument limits the fault to one request, which lets the second read below succeed
    // at the saved address.
    saved_->AddFault(kChannel, {.Status = 404}, 1);
    default_->AddFault(kChannel, {.Status = 503, .Reason = "Busy"});

    ExpectThrows<HttpStatusException>([&] { Read(); }, "GET channels/stable.json: 503 Busy");
    EXPECT_EQ(log_,
              std::vector<std::string>{FailedLine("GET channels/stable.json: 404 Not Found")});
    // With no address chosen, the next read starts again at the saved one.
    EXPECT_FALSE(fallback_->Decided());

    log_.clear();
    EXPECT_EQ(Read().Version, kV1);
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(fallback_->Decided());
    EXPECT_EQ(fallback_->Current(), fallback_->Primary());
}

TEST_F(ChannelFallbackTest, ADecidedSourceIsReadAsItIs) {
    Start(OneRelease());
    // False picks the default address before any read has taken place.
    fallback_->Decide(false);
    // Would cause a fallback and its log lines if the saved address were asked at all.
    saved_->AddFault(kChannel, {.Status = 404});

    EXPECT_EQ(Read().Version, kV1);

    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(saved_->Requests().empty());
}

}  // namespace
}  // namespace aw::test
