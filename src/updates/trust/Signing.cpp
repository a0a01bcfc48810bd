#include "updates/trust/Signing.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <new>
#include <optional>

#include "updates/base/BuildSettings.h"
#include "updates/trust/Base64.h"

namespace aw::Signing {

namespace {

constexpr std::string_view kAlgorithm = "ed25519";
constexpr std::size_t kPublicKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

const unsigned char* Data(std::span<const std::byte> bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Pure Ed25519 takes the whole message in one call, with no digest of its own.
bool Ed25519Verify(std::span<const std::byte> data, std::span<const std::byte> signature,
                   std::span<const std::byte> public_key) {
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!context) {
        throw std::bad_alloc();
    }
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, Data(public_key), public_key.size()));
    // Empty data still needs a valid pointer.
    static constexpr unsigned char kNothing = 0;
    const unsigned char* message = data.empty() ? &kNothing : Data(data);
    const bool valid =
        key && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), Data(signature), signature.size(), message, data.size()) ==
            1;
    if (!valid) {
        // A refused signature leaves entries in this thread's error queue, where
        // the next OpenSSL user on the thread (the TLS code) would find them.
        ERR_clear_error();
    }
    return valid;
}

}  // namespace

const KeyTable& ReleaseKeys() {
    // The build checks that the key is 44 characters of canonical base64; a key
    // that still failed to decode would stay empty and verify nothing.
    static const KeyTable keys{{std::string(kBuildKeyId),
                                Base64::Decode(BuildSettings::ReleasePublicKey).value_or(Bytes{})}};
    return keys;
}

bool Verify(std::span<const std::byte> data, const SignatureFile& signature, const KeyTable& keys) {
    if (signature.Alg != kAlgorithm) {
        return false;
    }
    const auto key = keys.find(signature.Key);
    if (key == keys.end() || key->second.size() != kPublicKeySize) {
        return false;
    }
    const std::optional<Bytes> signature_bytes = Base64::Decode(signature.Sig);
    if (!signature_bytes || signature_bytes->size() != kSignatureSize) {
        return false;
    }
    return Ed25519Verify(data, *signature_bytes, key->second);
}

}  // namespace aw::Signing
