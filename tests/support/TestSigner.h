#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "updates/base/Bytes.h"
#include "updates/format/SignatureFile.h"
#include "updates/trust/Signing.h"

struct evp_pkey_st;

namespace aw::test {

// An Ed25519 private key that signs channel files for tests and the release
// builder. Failures throw std::runtime_error.
class TestSigner {
public:
    // The development key of keys/development-release-key.pem, the one that
    // development builds trust under Signing::kDevelopmentKeyId.
    static TestSigner Development();
    // A fresh key pair that no build trusts: "another key".
    static TestSigner Generate();

    // The base64 text of the Ed25519 signature of `data`.
    std::string Sign(std::span<const std::byte> data) const;
    // The signature file for `data` as the server publishes it, naming
    // `key_id`: by default the id that this build trusts.
    SignatureFile SignatureFor(std::span<const std::byte> data,
                               std::string_view key_id = Signing::kBuildKeyId) const;
    // The 32 bytes of the public key.
    Bytes PublicKey() const;
    // A table that trusts this key under `key_id`.
    Signing::KeyTable Keys(std::string_view key_id = Signing::kBuildKeyId) const;

private:
    struct KeyDeleter {
        void operator()(evp_pkey_st* key) const noexcept;
    };
    explicit TestSigner(evp_pkey_st* key) : key_(key, KeyDeleter{}) {}

    std::shared_ptr<evp_pkey_st> key_;  // shared: copies sign with the same key
};

}  // namespace aw::test
