/*
 * Checks which of its two sources a FallbackSource passes calls to. It starts on the primary and
 * stays there, even after errors, until Decide is called: true settles on the primary, false moves
 * to the secondary, and a second call throws. Recording sources take both places and note their
 * calls and cancel tokens, so the tests can see where an operation went and whether its arguments
 * arrived unchanged. The last test uses HTTP sources, but only to compare the addresses they
 * describe.
 */
#include "updates/transport/FallbackSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/Throws.h"
#include "updates/base/Errors.h"
#include "updates/transport/HttpSource.h"

namespace aw {
namespace {

// Records what reaches it, answers with its name, and fails on request.
class RecordingSource final : public IReleaseSource {
public:
    explicit RecordingSource(std::string name) : name_(std::move(name)) {}

    std::string Describe() const override { return name_; }

    Bytes ReadAsync(std::string_view path, std::int64_t max_bytes,
                    const std::stop_token& cancel) const override {
        Calls.push_back("read " + std::string(path) + " " + std::to_string(max_bytes));
        Tokens.push_back(cancel);
        // Comes after the recording, so that a failing call still shows up in Calls; the error
        // test counts two of them.
        ThrowIfFailing();
        return ToBytes(name_);
    }

    void DownloadAsync(std::string_view path, const std::string& target, std::int64_t size,
                       const Progress& progress, const std::stop_token& cancel) const override {
        Calls.push_back("download " + std::string(path) + " " + target + " " +
                        std::to_string(size));
        Tokens.push_back(cancel);
        // Throws before progress is used, which is why the error test can pass an empty progress
        // function.
        ThrowIfFailing();
        progress(size);
    }

    bool Failing = false;
    // Mutable because the interface's operations are const and still have to record what they were
    // given.
    mutable std::vector<std::string> Calls;
    mutable std::vector<std::stop_token> Tokens;

private:
    void ThrowIfFailing() const {
        if (Failing) {
            // The second argument is what the error test reads back through ServerError(), to see
            // that the same exception arrives and not just its text.
            throw HttpStatusException("GET x: 503 Service Unavailable", true);
        }
    }

    std::string name_;
};

class FallbackSourceTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingSource> primary_ = std::make_shared<RecordingSource>("primary");
    std::shared_ptr<RecordingSource> secondary_ = std::make_shared<RecordingSource>("secondary");
    // Declared last because its initialiser needs both sources to exist. The fixture shares
    // ownership of them, so the tests can switch on failures and read the recorded calls
    // afterwards.
    FallbackSource fallback_{primary_, secondary_};
};

TEST_F(FallbackSourceTest, ForwardsEveryOperationToThePrimaryUntilDecided) {
    std::stop_source stop;
    std::int64_t reported = 0;

    EXPECT_EQ(fallback_.ReadAsync("channels/stable.json", 4096, stop.get_token()),
              ToBytes("primary"));
    fallback_.DownloadAsync(
        "objects/ab/cd", "/tmp/t.part", 77, [&](std::int64_t count) { reported += count; },
        stop.get_token());

    EXPECT_EQ(primary_->Calls, (std::vector<std::string>{"read channels/stable.json 4096",
                                                         "download objects/ab/cd /tmp/t.part 77"}));
    EXPECT_EQ(reported, 77);
    ASSERT_EQ(primary_->Tokens.size(), 2u);
    // Two stop tokens are equal when they share one stop state, so this shows that the caller's
    // own token was passed on and not a new one.
    EXPECT_EQ(primary_->Tokens[0], stop.get_token());
    EXPECT_EQ(primary_->Tokens[1], stop.get_token());
    EXPECT_TRUE(secondary_->Calls.empty());
    EXPECT_FALSE(fallback_.Decided());
    EXPECT_EQ(fallback_.Current(), fallback_.Primary());
}

TEST_F(FallbackSourceTest, PassesErrorsOnWithoutFallingBack) {
    primary_->Failing = true;

    try {
        fallback_.ReadAsync("channels/stable.json", 4096, {});
        ADD_FAILURE() << "no error";
    } catch (const HttpStatusException& error) {
        EXPECT_EQ(std::string(error.what()), "GET x: 503 Service Unavailable");
        EXPECT_TRUE(error.ServerError());
    }
    EXPECT_THROW(fallback_.DownloadAsync("objects/ab/cd", "t", 1, {}, {}), HttpStatusException);
    EXPECT_EQ(primary_->Calls.size(), 2u);
    EXPECT_TRUE(secondary_->Calls.empty());
    // A failure leaves the choice open: the next call went to the primary again, and only an
    // explicit Decide would change that.
    EXPECT_FALSE(fallback_.Decided());
}

TEST_F(FallbackSourceTest, DecidingOnTheSecondaryMovesEveryOperation) {
    fallback_.Decide(false);

    EXPECT_TRUE(fallback_.Decided());
    EXPECT_EQ(fallback_.Current(), fallback_.Secondary());
    EXPECT_EQ(fallback_.Describe(), "secondary");
    EXPECT_EQ(fallback_.ReadAsync("a", 1, {}), ToBytes("secondary"));
    EXPECT_TRUE(primary_->Calls.empty());
}

TEST_F(FallbackSourceTest, DecidesOnlyOnce) {
    fallback_.Decide(true);

    EXPECT_TRUE(fallback_.Decided());
    EXPECT_EQ(fallback_.Current(), fallback_.Primary());
    EXPECT_EQ(test::ThrownMessage<InvalidOperationError>([&] { fallback_.Decide(false); }),
              "the update address has already been decided");
    // The refused second call must also leave the first choice standing, not merely throw.
    EXPECT_EQ(fallback_.Current(), fallback_.Primary());
}

TEST(FallbackSourceHttpTest, DescribesTheAddressInUse) {
    const auto remembered = std::make_shared<HttpSource>(*Url::Parse("https://mirror.example/u"));
    const auto built_in =
        std::make_shared<HttpSource>(*Url::Parse("https://updates.example/updates/"));
    FallbackSource fallback(remembered, built_in);

    // The mirror's address was given without a final slash but is described with one; the built-in
    // address already ends in a slash and stays as it is.
    EXPECT_EQ(fallback.Describe(), "https://mirror.example/u/");
    fallback.Decide(false);
    EXPECT_EQ(fallback.Describe(), "https://updates.example/updates/");
}

}  // namespace
}  // namespace aw
