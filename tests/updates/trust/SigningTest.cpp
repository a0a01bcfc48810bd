#include "updates/trust/Signing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/TestSigner.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Bytes.h"
#include "updates/trust/Base64.h"

namespace aw {
namespace {

// What Verify is given: the channel bytes, their signature file and the keys.
struct Input {
    Bytes data;
    SignatureFile signature;
    Signing::KeyTable keys;
};

class SigningTest : public ::testing::Test {
protected:
    static const test::TestSigner& Developer() {
        static const test::TestSigner signer = test::TestSigner::Development();
        return signer;
    }

    // A channel file signed with the development key, and a table trusting it.
    static Input Signed() {
        Bytes data = ToBytes("{\n  \"schema\": 1,\n  \"channel\": \"stable\"\n}\n");
        SignatureFile signature = Developer().SignatureFor(data);
        return {std::move(data), std::move(signature), Developer().Keys()};
    }

    static bool Verify(const Input& input) {
        return Signing::Verify(input.data, input.signature, input.keys);
    }
};

TEST_F(SigningTest, TheExactSignedBytesVerify) {
    EXPECT_TRUE(Verify(Signed()));
}

TEST_F(SigningTest, EmptyDataVerifiesWhenSigned) {
    const SignatureFile signature = Developer().SignatureFor({});
    EXPECT_TRUE(Signing::Verify({}, signature, Developer().Keys()));
}

TEST_F(SigningTest, AnyKeyTheTableTrustsCanSign) {
    const test::TestSigner other = test::TestSigner::Generate();
    const Bytes data = ToBytes("channel");
    EXPECT_TRUE(Signing::Verify(data, other.SignatureFor(data, "other-1"), other.Keys("other-1")));
}

struct FailingCase {
    const char* why;
    std::function<void(Input&)> change;
};

// Base64 of the signature's bytes with `count` bytes dropped (negative: zero
// bytes added).
std::string Resized(const std::string& sig, int count) {
    Bytes bytes = *Base64::Decode(sig);
    bytes.resize(static_cast<std::size_t>(static_cast<int>(bytes.size()) - count));
    return Base64::Encode(bytes);
}

TEST_F(SigningTest, EveryFailedCheckAnswersFalse) {
    const FailingCase cases[] = {
        {"algorithm in another case", [](Input& in) { in.signature.Alg = "Ed25519"; }},
        {"algorithm upper case", [](Input& in) { in.signature.Alg = "ED25519"; }},
        {"another algorithm", [](Input& in) { in.signature.Alg = "rsa"; }},
        {"missing algorithm", [](Input& in) { in.signature.Alg.clear(); }},
        {"unknown key id", [](Input& in) { in.signature.Key = "py-kikgvlr-1"; }},
        {"key id in another case", [](Input& in) { in.signature.Key = "PY-KIKGVLR-0"; }},
        {"missing key id", [](Input& in) { in.signature.Key.clear(); }},
        {"31-byte key", [](Input& in) { in.keys.begin()->second.pop_back(); }},
        {"33-byte key", [](Input& in) { in.keys.begin()->second.push_back(std::byte{0}); }},
        {"empty key table", [](Input& in) { in.keys.clear(); }},
        {"signature not base64", [](Input& in) { in.signature.Sig = "not base64!"; }},
        {"signature with a line break", [](Input& in) { in.signature.Sig += "\n"; }},
        {"signature without padding", [](Input& in) { in.signature.Sig.pop_back(); }},
        {"missing signature", [](Input& in) { in.signature.Sig.clear(); }},
        {"63-byte signature", [](Input& in) { in.signature.Sig = Resized(in.signature.Sig, 1); }},
        {"65-byte signature", [](Input& in) { in.signature.Sig = Resized(in.signature.Sig, -1); }},
        {"one data byte changed", [](Input& in) { in.data[5] ^= std::byte{1}; }},
        {"byte-order mark added",
         [](Input& in) {
             in.data.insert(in.data.begin(), {std::byte{0xEF}, std::byte{0xBB}, std::byte{0xBF}});
         }},
        {"trailing white space", [](Input& in) { in.data.push_back(std::byte{' '}); }},
        {"last byte cut", [](Input& in) { in.data.pop_back(); }},
        {"signed by another key",
         [](Input& in) { in.signature = test::TestSigner::Generate().SignatureFor(in.data); }},
        {"table trusts another key",
         [](Input& in) { in.keys = test::TestSigner::Generate().Keys(); }},
        {"signature bit flipped",
         [](Input& in) {
             Bytes bytes = *Base64::Decode(in.signature.Sig);
             bytes[10] ^= std::byte{0x20};
             in.signature.Sig = Base64::Encode(bytes);
         }},
    };
    for (const FailingCase& test : cases) {
        Input input = Signed();
        test.change(input);
        EXPECT_FALSE(Verify(input)) << test.why;
    }
}

TEST_F(SigningTest, ReleaseKeysHoldTheBuildsKeyUnderItsId) {
    const Signing::KeyTable& keys = Signing::ReleaseKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.begin()->first,
              BuildSettings::UsesDevelopmentKey ? "aw-development-0" : "py-kikgvlr-0");
    EXPECT_EQ(keys.begin()->second, Base64::Decode(BuildSettings::ReleasePublicKey));
    EXPECT_EQ(keys.begin()->second.size(), 32u);
    EXPECT_EQ(&Signing::ReleaseKeys(), &keys);
}

TEST_F(SigningTest, ADevelopmentBuildTrustsTheDevelopmentKeyAndOnlyIt) {
    if (!BuildSettings::UsesDevelopmentKey) {
        GTEST_SKIP() << "this build trusts a release key";
    }
    EXPECT_EQ(Base64::Encode(Developer().PublicKey()), BuildSettings::ReleasePublicKey);
    Input input = Signed();
    input.keys = Signing::ReleaseKeys();
    EXPECT_TRUE(Verify(input));
}

// The development key's private half is in the repository, so whatever it
// signs must fail wherever the release key is trusted, whichever id the
// signature names.
TEST_F(SigningTest, TheDevelopmentKeyNeverPassesForTheReleaseKey) {
    const Signing::KeyTable release_build =
        test::TestSigner::Generate().Keys(Signing::kReleaseKeyId);
    const Signing::KeyTable release_id_with_development_key =
        Developer().Keys(Signing::kReleaseKeyId);
    const struct {
        const char* why;
        std::string_view signed_as;
        const Signing::KeyTable& keys;
    } cases[] = {
        {"its own id, a release build", Signing::kDevelopmentKeyId, release_build},
        {"the release id, a release build", Signing::kReleaseKeyId, release_build},
        {"its own id, its key under the release id", Signing::kDevelopmentKeyId,
         release_id_with_development_key},
        {"the release id, this build", Signing::kReleaseKeyId, Signing::ReleaseKeys()},
    };
    for (const auto& test : cases) {
        Input input = Signed();
        input.signature = Developer().SignatureFor(input.data, test.signed_as);
        input.keys = test.keys;
        EXPECT_FALSE(Verify(input)) << test.why;
    }
}

}  // namespace
}  // namespace aw
