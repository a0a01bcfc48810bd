/*
 * Signs bytes with an Ed25519 key through OpenSSL. Development and Generate each pass a raw key to
 * the private constructor, which takes ownership of it. SignatureFor wraps Sign's text with a key
 * id, and Keys lists PublicKey under one, so the two match when given the same id.
 */
#include "support/TestSigner.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <stdexcept>

#include "updates/trust/Base64.h"

namespace aw::test {

namespace {

// The folder is fixed when the tests are compiled, but the file is read at run time and must still
// be there.
constexpr const char* kDevelopmentKeyFile = AW_TEST_SUPPORT_DIR "/keys/development-release-key.pem";

void Require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test signer: ") + what + " failed");
    }
}

}  // namespace

void TestSigner::KeyDeleter::operator()(evp_pkey_st* key) const noexcept {
    EVP_PKEY_free(key);
}

TestSigner TestSigner::Development() {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(kDevelopmentKeyFile, "rb"), &std::fclose);
    Require(file != nullptr, "opening " AW_TEST_SUPPORT_DIR "/keys/development-release-key.pem");
    EVP_PKEY* key = PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr);
    Require(key != nullptr, "reading the development key");
    return TestSigner(key);
}

TestSigner TestSigner::Generate() {
    // OpenSSL's one-call key maker; the null arguments choose the default library context and
    // properties.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    Require(key != nullptr, "making a key pair");
    return TestSigner(key);
}

std::string TestSigner::Sign(std::span<const std::byte> data) const {
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                     &EVP_MD_CTX_free);
    Require(context != nullptr, "EVP_MD_CTX_new");
    // No digest is named because Ed25519 hashes the message itself; OpenSSL refuses one here.
    Require(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) == 1,
            "EVP_DigestSignInit");
    // An Ed25519 signature has 64 bytes, which make 88 characters of base64.
    Bytes signature(64);
    std::size_t length = signature.size();
    static constexpr unsigned char kNothing = 0;
    // An empty span may hold a null pointer, so a real byte's address is passed with length 0
    // instead.
    const auto* message =
        data.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(data.data());
    // Ed25519 takes the whole message in one call; OpenSSL has no piecewise signing for it.
    Require(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()),
                           &length, message, data.size()) == 1,
            "EVP_DigestSign");
    signature.resize(length);
    return Base64::Encode(signature);
}

SignatureFile TestSigner::SignatureFor(std::span<const std::byte> data,
                                       std::string_view key_id) const {
    return SignatureFile{std::string(key_id), "ed25519", Sign(data)};
}

Bytes TestSigner::PublicKey() const {
    Bytes key(32);
    std::size_t length = key.size();
    // `length` goes in as the room in `key` and comes back as the size written, which must be
    // exactly 32.
    Require(EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(key.data()),
                                        &length) == 1 &&
                length == key.size(),
            "EVP_PKEY_get_raw_public_key");
    return key;
}

Signing::KeyTable TestSigner::Keys(std::string_view key_id) const {
    return Signing::KeyTable{{std::string(key_id), PublicKey()}};
}

}  // namespace aw::test
